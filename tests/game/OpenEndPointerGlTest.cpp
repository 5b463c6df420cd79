// Every open end the round marks on the screen can be laid on with the mouse,
// in each camera preset: on boards from simulated rounds, the human picks a
// tile from the hand strip with a click, turns it with right clicks, and the
// pointer, moved through the X server, is released where the held tile fits
// the end; the board must take it there. The frames are kept in the case's
// folder (open_end_pointer) when it fails, for a person to look at.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "OpenEndBoards.h"
#include "RoundGlRig.h"
#include "RoundInput.h"
#include "RoundRules.h"
#include "RoundScreens.h"
#include "RoundSimulator.h"

namespace {

struct Pixel {
    int x, y;
};

const std::vector<PresetCase> kPresets = PresetKeys({"F5 back to F8", SDLK_F5, 3, 40.0f});

class OpenEndPointer : public RoundGlRig {
protected:
    // This window sits at the screen's right edge, clear of the other
    // suites' windows (the top left, and the round suite's below this one).
    static void SetUpTestSuite() { StartVideoAt("872,360"); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenRound("OpenEndPointer", "open_end_pointer"));
        dealer.KeepSetOrder(round);
    }

    // Board 0 is laid by hand: a 3-6 upright with the 6-6 across its 6, so
    // that in the top view the double's ends lie just above the hand and one
    // of them below it; the others are the dealer's simulated rounds.
    bool DealBoard(int board) {
        return dealer.Deal(round, board, [](RoundState& r) {
            ResetToBoneyard(r);
            LayOnBoard(r, 3, 6, 10, 21, 90);
            LayOnBoard(r, 6, 6, 10.5f, 23, 180);
            GiveHand(r, 0, {{0, 1}, {2, 2}, {1, 4}, {0, 5}, {2, 5}});
            GiveHand(r, 1, {{4, 4}, {1, 1}});
            r.firstMove = 0;
        });
    }

    // The preset chosen through its key, and a frame drawn with it, which
    // leaves the camera's transforms on the device for the pick ray.
    void ChoosePreset(const PresetCase& c, const std::string& shot = "") {
        PressPresetKey(round, view, c);
        round.markerPulse = 0.0f;
        ASSERT_TRUE(DrawGameFrame(view));
        if (shot.empty()) {
            engine.device->Present(nullptr, nullptr, nullptr, nullptr);
            return;
        }
        KeepAndPresent(shot);
    }

    // The pixel where a board point (world units, at the height the markers
    // and the held tile are drawn) is drawn.
    bool Project(float wx, float wz, Pixel* out) {
        D3DMATRIX v = {}, p = {};
        engine.device->GetTransform(D3DTS_VIEW, &v);
        engine.device->GetTransform(D3DTS_PROJECTION, &p);
        const float* m = &v._11;
        const float wy = Board::kHeldHeight;
        const float vx = wx * m[0] + wy * m[4] + wz * m[8] + m[12];
        const float vy = wx * m[1] + wy * m[5] + wz * m[9] + m[13];
        const float vz = wx * m[2] + wy * m[6] + wz * m[10] + m[14];
        if (!(vz > 0.0f)) return false;
        const float* q = &p._11;
        const float nx = vx * q[0] / vz, ny = vy * q[5] / vz;
        out->x = static_cast<int>(std::lround((nx + 1.0f) * 0.5f * kWidth));
        out->y = static_cast<int>(std::lround((1.0f - ny) * 0.5f * kHeight));
        return out->x >= 0 && out->x < kWidth && out->y >= 0 && out->y < kHeight;
    }

    // Where the board, not the hand or the buttons, takes the pointer.
    bool OverBoard(Pixel at) { return OverBoardArea(view, at.x, at.y); }

    // The open end's marker is drawn where the player sees it: its centre
    // on the screen, not under the hand's tiles.
    bool Marked(const OpenEnd& end, Pixel* at) {
        return Project(end.x - round.board.width * 0.5f, end.z - round.board.height * 0.5f, at) && OverBoard(*at);
    }

    // The middle of hand tile i as drawn.
    Pixel HandTile(int i) {
        Pixel at{};
        HandTilePixel(i, &at.x, &at.y);
        return at;
    }

    // A button released at a pixel, in one pass of the round's update. The
    // motions the warps queued go first, so that the queue has room.
    void Release(Pixel at, Uint8 button) {
        ASSERT_TRUE(MovePointer(at.x, at.y));
        DrainEvents();
        int mx = -1, my = -1;
        SDL_GetMouseState(&mx, &my);
        ASSERT_TRUE(mx == at.x && my == at.y) << "another window took the pointer";
        PushButton(SDL_MOUSEBUTTONUP, button, at.x, at.y);
        UpdateGame(view);
    }

    BoardDealer dealer;
};

// The hand takes the pointer from the first row its tiles are drawn on, not
// from the top of the strip: between the two the board shows, and a tile is
// laid there.
TEST_F(OpenEndPointer, TheBoardTakesThePointerDownToTheHandsTiles) {
    ResetToBoneyard(round);
    round.state = GameState::Game;
    round.firstMove = 0;
    round.currentPlayer = 0;
    GiveHand(round, 0, {{0, 1}, {2, 4}, {3, 3}});
    GiveHand(round, 1, {{6, 6}});
    round.camera.cameraPreset = 3;
    ApplyCameraPreset(round.camera);
    const std::vector<Rgb> withHand = DrawAndRead("hand_shown");
    const auto hand = round.players[0].hand;
    round.players[0].hand.clear();
    const std::vector<Rgb> without = DrawAndRead("hand_hidden");
    round.players[0].hand = hand;
    ASSERT_EQ(withHand.size(), without.size());
    ASSERT_FALSE(withHand.empty());
    int firstRow = kHeight;
    for (int y = 0; y < kHeight && firstRow == kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (withHand[y * kWidth + x] != without[y * kWidth + x]) {
                firstRow = y;
                break;
            }
    const int handTop = HandTopRow(view);
    EXPECT_NEAR(handTop, firstRow, 2) << "the hand's tiles are drawn from row " << firstRow;
    EXPECT_GT(handTop, static_cast<int>(0.8 * kHeight)) << "the strip's top rows show the board";

    // A tile laid on an end whose cell is drawn between the two.
    const int y = (static_cast<int>(std::ceil(0.8 * kHeight)) + handTop) / 2;
    const Pixel pointer{HandTile(0).x, y};
    float wx = 0.0f, wz = 0.0f;
    RayAt(static_cast<float>(pointer.x), static_cast<float>(pointer.y), Board::kHeldHeight, &wx, &wz);
    ASSERT_NO_FATAL_FAILURE(Release(pointer, SDL_BUTTON_LEFT));
    ASSERT_EQ(round.pointerOverBoard, 1) << "row " << y << " is the hand's";
    const float cellX = PickCellX(round), cellZ = PickCellZ(round);
    EXPECT_NEAR(cellX - 16.0f, wx, 0.01f);
    EXPECT_NEAR(cellZ - 16.0f, wz, 0.01f);
}

// A double held a quarter cell off an end's centre, towards the row it
// ends, is laid on that end at each angle: here the left end of a row on half
// cells, laid from the end of a double across a 3-4.
TEST_F(OpenEndPointer, ADoubleHeldBesideAHalfCellEndIsLaidThereAtEachAngle) {
    int laid = 0;
    for (const PresetCase& preset : kPresets) {
        SCOPED_TRACE(preset.name);
        for (float angle : {0.0f, 90.0f, 180.0f, 270.0f}) {
            ResetToBoneyard(round);
            LayOnBoard(round, 3, 4, 10, 10, 0);
            LayOnBoard(round, 4, 4, 12, 9.5f, 90);
            LayOnBoard(round, 4, 6, 12, 11.5f, 90);
            LayOnBoard(round, 1, 6, 10, 12.5f, 0);
            GiveHand(round, 0, {{1, 1}, {2, 2}});
            GiveHand(round, 1, {{0, 0}, {5, 5}});
            round.state = GameState::Game;
            round.firstMove = 0;
            round.currentPlayer = 0;
            round.selected = nullptr;
            round.dragAngle = 0.0f;
            ASSERT_NO_FATAL_FAILURE(ChoosePreset(preset));
            Pixel target{};
            if (!Project(9.25f - round.board.width * 0.5f, 12.5f - round.board.height * 0.5f, &target) ||
                !OverBoard(target)) {
                continue;
            }
            ASSERT_NO_FATAL_FAILURE(Release(HandTile(0), SDL_BUTTON_LEFT));
            Domino* tile = FindTile(round, 1, 1);
            ASSERT_EQ(round.selected, tile);
            while (round.dragAngle != angle) {
                ASSERT_NO_FATAL_FAILURE(Release(target, SDL_BUTTON_RIGHT));
            }
            // One pass with the pointer still: the held tile is fitted at its angle.
            UpdateGame(view);
            EXPECT_EQ(round.dragValid, 1) << "the held double is drawn refused at angle " << angle;
            ASSERT_NO_FATAL_FAILURE(Release(target, SDL_BUTTON_LEFT));
            ASSERT_EQ(round.board.placed.back(), tile)
                << "angle " << angle << ": the pointer named cell " << PickCellX(round) << ", " << PickCellZ(round);
            EXPECT_TRUE(Covers(*tile, OpenEnd{9.0f, 12.5f, tile, 0, 1, 0}))
                << "laid at " << tile->x << ", " << tile->z << " angle " << tile->angle;
            ++laid;
        }
    }
    EXPECT_GE(laid, 12) << "the end lies off the screen or under the hand in a preset";
}

TEST_F(OpenEndPointer, EveryMarkedEndTakesATileLaidThereWithTheMouse) {
    int laid = 0, hidden = 0;
    for (const PresetCase& preset : kPresets) {
        SCOPED_TRACE(preset.name);
        for (int seed = 0; seed <= 60; ++seed) {
            if (!DealBoard(seed)) continue;
            ASSERT_NO_FATAL_FAILURE(ChoosePreset(preset, std::string(preset.name) + "_seed" + std::to_string(seed)));
            const std::vector<OpenEnd> ends = round.board.openEnds;
            for (size_t e = 0; e < ends.size(); ++e) {
                // Each end on a fresh deal of the same board, which sets the
                // camera back: the preset is chosen again.
                ASSERT_TRUE(DealBoard(seed));
                ASSERT_NO_FATAL_FAILURE(ChoosePreset(preset));
                const OpenEnd end = round.board.openEnds[e];
                Pixel marker{};
                if (!Marked(end, &marker)) {
                    ++hidden;
                    continue;
                }
                const std::vector<Placement> placements = PlacementsOn(round, end);
                const Placement* chosen = HumansPlacement(round, placements);
                if (!chosen) continue;
                // The pointer goes on the end's marker, where the held tile
                // fits with its half, or a double's middle, on the end.
                const Pixel target = marker;
                Domino* tile = chosen->tile;
                // The game offers no pass or draw: the tile is to be laid.
                CountPlayable(round);
                ASSERT_EQ(DrawPassOpen(round), 0);
                int slot = 0;
                for (const Domino* held : round.players[0].hand) {
                    if (held == tile) break;
                    ++slot;
                }
                ASSERT_NO_FATAL_FAILURE(Release(HandTile(slot), SDL_BUTTON_LEFT));
                ASSERT_EQ(round.selected, tile)
                    << "seed " << seed << ": the click on slot " << slot << " picked nothing";
                while (round.dragAngle != chosen->angle) {
                    ASSERT_NO_FATAL_FAILURE(Release(target, SDL_BUTTON_RIGHT));
                }
                const size_t before = round.board.placed.size();
                ASSERT_NO_FATAL_FAILURE(Release(target, SDL_BUTTON_LEFT));
                ASSERT_EQ(round.board.placed.size(), before + 1)
                    << "seed " << seed << ": released at pixel " << target.x << ", " << target.y << " for tile "
                    << tile->a << "-" << tile->b << " at angle " << chosen->angle << "; the pointer named cell "
                    << PickCellX(round) << ", " << PickCellZ(round);
                EXPECT_EQ(round.board.placed.back(), tile);
                EXPECT_TRUE(Covers(*tile, end))
                    << "seed " << seed << ": tile " << tile->a << "-" << tile->b << " laid at " << tile->x << ", "
                    << tile->z << " angle " << tile->angle << ", not on the end at " << end.x << ", " << end.z;
                ++laid;
            }
        }
    }
    std::printf("%d tiles laid on marked ends, %d ends off the screen or under the hand\n", laid, hidden);
    EXPECT_GT(laid, 200);
}

}  // namespace
