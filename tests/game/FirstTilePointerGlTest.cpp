// The round's first tile, laid by the human with the X server's own pointer
// and buttons, lands only on the board: at every screen size the options
// offer, in each camera preset and with the camera as low as the player can
// bring it, clicks over the whole screen above the hand either lay the
// opening 6-6 with both halves on the board's cells or lay nothing; clicks
// above the horizon lay nothing, and a click on the board's middle lays it.
// The frames are kept in the case's folder (first_tile) when it fails, for a
// person to look at.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "RoundInput.h"
#include "RoundRules.h"
#include "SizedPointerRig.h"

namespace {

struct View {
    const char* name;
    float azimuth, elevation, distance;
};

// The three presets, and the lowest and farthest camera the player's drags
// and zoom reach, turned.
const View kViews[] = {
    {"preset 1", 0.0f, 45.0f, 30.0f},      {"preset 2", 0.0f, 60.0f, 30.0f},     {"preset 3", 0.0f, 89.0f, 30.0f},
    {"low and far", 35.0f, 10.0f, 100.0f}, {"low and near", 0.0f, 10.0f, 12.0f},
};

class FirstTilePointer : public SizedPointerRig {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenSized("FirstTilePointer", "first_tile")); }

    // A new round's first move: the human holds the 6-6, which the round
    // picked for it.
    void DealFirstMove() {
        ResetToBoneyard(round);
        GiveHand(round, 0, {{6, 6}, {1, 2}, {0, 3}});
        GiveHand(round, 1, {{3, 4}, {2, 5}});
        round.state = GameState::Game;
        round.firstMove = 1;
        round.currentPlayer = 0;
        round.startDomino = round.selected = FindTile(round, 6, 6);
    }

    // Both halves of a laid tile on cells of the 32 x 32 board, centres 0 to 31.
    static bool OnTheBoard(const Domino& tile) {
        const int q = QuarterOf(tile.angle);
        if (q < 0) return false;
        auto onCells = [](float x, float z) { return x >= 0.0f && x <= 31.0f && z >= 0.0f && z <= 31.0f; };
        return onCells(tile.x, tile.z) && onCells(tile.x + kQuarterStepX[q], tile.z + kQuarterStepZ[q]);
    }
};

TEST_P(FirstTilePointer, NoClickLaysTheFirstTileOffTheBoard) {
    const std::string tag = Tag();
    int laid = 0, refused = 0;
    for (const View& v : kViews) {
        SCOPED_TRACE(testing::Message() << tag << ", " << v.name);
        DealFirstMove();
        round.camera.cameraPreset = 0;
        round.camera.cameraAzimuth = v.azimuth;
        round.camera.cameraElevation = v.elevation;
        round.camera.cameraDistance = v.distance;
        PlaceCamera(round.camera);
        // The frame leaves the camera's transforms on the device for the pick ray.
        DrawAndRead(tag + "_" + std::to_string(&v - kViews));

        // A grid over the screen above the hand, the top corner where the
        // table's rim and the floor show, and the board's middle.
        std::vector<std::pair<int, int>> clicks = {{30, 20}, {width - 30, 20}};
        const int handTop = HandTopRow(view);
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 9; ++column) {
                clicks.push_back({width * (2 * column + 1) / 18, (handTop - 1) * row / 7});
            }
        }
        for (const auto& at : clicks) {
            DealFirstMove();
            ASSERT_TRUE(RealClick(at.first, at.second)) << "the click did not reach the window";
            const Domino* tile = FindTile(round, 6, 6);
            if (round.board.placed.empty()) {
                ++refused;
                EXPECT_EQ(round.selected, tile) << "a refused first tile stays held";
                continue;
            }
            ++laid;
            EXPECT_TRUE(OnTheBoard(*tile)) << "a click at " << at.first << ", " << at.second << " laid the 6-6 at cell "
                                           << tile->x << ", " << tile->z << " angle " << tile->angle;
        }
        // The board's middle is drawn on the screen in every view: a click
        // there lays the tile.
        float wx = 0.0f, wz = 0.0f;
        DealFirstMove();
        RayAt(0.5f * width, 0.5f * height, 0.3f, &wx, &wz);
        ASSERT_TRUE(RealClick(width / 2, height / 2));
        EXPECT_EQ(round.board.placed.size(), 1u)
            << "the click on the screen's middle, on the board at " << wx << ", " << wz << ", laid nothing";
    }
    std::printf("%s: %d first tiles laid on the board, %d clicks off it laid nothing\n", tag.c_str(), laid, refused);
    EXPECT_GT(laid, 0);
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FirstTilePointer, testing::ValuesIn(kOptionSizes), SizeName);

}  // namespace
