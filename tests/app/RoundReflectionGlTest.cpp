// The reflection of the held tile in the real round, driven by the X
// server's own pointer through the round's update: the mirrored tiles show
// only in the felt, so that a tile held beyond the table's edge leaves the
// room's floor beside the table as the room draws it, and the reflection of
// a refused (red) tile is red like the tile.
#include <cstdlib>
#include <string>

#include "RealPointer.h"
#include "RoundCamera.h"
#include "RoundInput.h"
#include "RoundScreens.h"
#include "SizedGame.h"
#include "StateLoop.h"

namespace {

// The table's top from above: the felt and the rim around it reach 20 world
// units from the middle on every side, between the apron's underside and the
// rim's top.
constexpr float kTableHalf = 20.0f;
constexpr float kApronBottom = -1.2f;
constexpr float kRimTop = 0.35f;

class RoundReflection : public SizedGame {
protected:
    void SetUp() override {
        // The window at the screen's origin, where the X server's pointer
        // coordinates are the window's.
        setenv("SDL_VIDEO_WINDOW_POS", "0,0", 1);
        ASSERT_NO_FATAL_FAILURE(SizedGame::SetUp());
        ASSERT_TRUE(pointer.Ready());
        KeepFramesIn("roundreflection");
        game.menu->storedEvents.emplace_back("BUTTON_ONE_PLAYER", EVENT_STATE_PRESSED, 0);
        StateTable[0].update();
        ASSERT_EQ(game.round.state, GameState::StartRound);
        RoundState& round = game.round;
        round.state = GameState::Game;
        round.currentPlayer = 0;
        round.selected = round.players[0].hand.front();
        round.dragAngle = 0.0f;
        round.camera.cameraPreset = 1;
        ApplyCameraPreset(round.camera);
        round.camera.presetNoticeTime = 0.0f;
        game.settings.shadow = 0;
        game.settings.reflect = 1;
    }

    // The X server's pointer on pixel (x, y), once SDL has it there (up to
    // the case's deadline), then one pass of the round's update, which
    // takes the pointer from SDL.
    void HoldAt(int x, int y) {
        const bool there = pointer.MoveToUntilSeen(x, y, [&] {
            SDL_PumpEvents();
            int mx = -1, my = -1;
            SDL_GetMouseState(&mx, &my);
            return mx == x && my == y;
        });
        ASSERT_TRUE(there) << "the pointer did not reach " << x << ", " << y;
        UpdateGame(game.view);
    }

    Picture Draw(const std::string& name) {
        EXPECT_TRUE(DrawGameFrame(game.view));
        Picture frame = Frame(name);
        game.engine.EndFrame();
        return frame;
    }

    // Where the ray through pixel (x, y) meets the plane at height h.
    void RayAt(int x, int y, float h, float* wx, float* wz) {
        Vector3 onRay;
        game.engine.ScreenToWorldRay(&onRay, static_cast<float>(x), static_cast<float>(y));
        const Vector3 eye = game.round.camera.cameraEye;
        const float t = (h - eye.y) / (onRay.y - eye.y);
        *wx = eye.x + t * (onRay.x - eye.x);
        *wz = eye.z + t * (onRay.z - eye.z);
    }

    // True when the pixel's ray passes beside the table: between the rim's
    // top and the apron's underside it stays beyond one side of the table.
    bool BesideTheTable(int x, int y) {
        float ax, az, bx, bz;
        RayAt(x, y, kRimTop, &ax, &az);
        RayAt(x, y, kApronBottom, &bx, &bz);
        const float m = kTableHalf + 0.5f;
        return (ax > m && bx > m) || (ax < -m && bx < -m) || (az > m && bz > m) || (az < -m && bz < -m);
    }

    // The first pixel row, from the top, whose ray meets the held tiles'
    // plane nearer the eye than world z.
    int RowAtZ(int x, float z) {
        for (int y = 0; y < game.settings.height; ++y) {
            float wx, wz;
            RayAt(x, y, Board::kHeldHeight, &wx, &wz);
            if (wz > z) return y;
        }
        return -1;
    }

    std::string Tag() const { return CaseName(GetParam()); }

    RealPointer pointer;
};

// Pixels that differ by more than a rounding between two frames.
bool Differ(const std::uint8_t* p, const std::uint8_t* q) {
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 6;
}

TEST_P(RoundReflection, ATileHeldBeyondTheTableLeavesTheRoomAsTheRoomIsDrawn) {
    const int w = game.settings.width;
    // A frame sets the round's view and projection, through which the
    // pixels' rays go.
    Draw("start");
    struct Place {
        const char* name;
        int x, y;
    };
    // Above the far edge, on the middle of the screen, and beside the table
    // on the right, where its far corner leaves the floor in sight.
    const int farRow = RowAtZ(w / 2, -kTableHalf - 3.0f);
    ASSERT_GT(farRow, 0);
    int sideColumn = -1, sideRow = -1;
    for (int y = farRow; y < game.settings.height / 2 && sideColumn < 0; ++y) {
        float wx, wz;
        RayAt(w - 4, y, Board::kHeldHeight, &wx, &wz);
        if (wx > kTableHalf + 1.0f && wz > -kTableHalf + 1.0f) {
            sideColumn = w - 4;
            sideRow = y;
        }
    }
    ASSERT_GT(sideColumn, 0);
    const Place places[] = {{"far", w / 2, farRow}, {"side", sideColumn, sideRow}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        ASSERT_NO_FATAL_FAILURE(HoldAt(place.x, place.y));
        ASSERT_EQ(game.round.pointerOverBoard, 1);
        game.settings.reflect = 0;
        const Picture plain = Draw(std::string("beyond_") + place.name + "_plain");
        game.settings.reflect = 1;
        const Picture mirrored = Draw(std::string("beyond_") + place.name + "_mirrored");
        int beside = 0, changed = 0;
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x) {
                if (!BesideTheTable(x, y)) continue;
                ++beside;
                changed += Differ(plain.At(x, y), mirrored.At(x, y));
            }
        EXPECT_GT(beside, plain.width * plain.height / 20) << Tag();
        EXPECT_EQ(changed, 0) << Tag() << ": pixels of the room beside the table drawn over by the reflection";
    }
}

// The same tile held at the same place over the felt, taken (the first move
// may be laid on any cells of the board) and then refused (after the first
// move, with no open end beside it). Its reflection's pixels are those that
// the tile changes with reflections on and not with them off (where only
// the tile and the pointer it replaces change); the refused tile's are
// redder than the taken one's, as the tile itself is.
TEST_P(RoundReflection, TheReflectionOfARefusedTileIsRedLikeTheTile) {
    const int w = game.settings.width, h = game.settings.height;
    Draw("start");
    const int row = RowAtZ(w / 2, 4.0f);
    ASSERT_GT(row, 0);
    const int column = w / 2 + w / 8;
    RoundState& round = game.round;
    struct Seen {
        int count = 0;
        double redness = 0.0;  // the mean of red less green
    };
    auto reflectionOf = [&](const std::string& name, int firstMove, int valid) {
        round.firstMove = firstMove;
        HoldAt(column, row);
        EXPECT_EQ(round.dragValid, valid) << name;
        Picture frames[2][2];  // [reflect][tile shown]
        for (int reflect = 0; reflect < 2; ++reflect)
            for (int shown = 0; shown < 2; ++shown) {
                game.settings.reflect = reflect;
                round.pointerOverBoard = shown;
                frames[reflect][shown] = Draw(name + (reflect ? "_mirrored" : "_plain") + (shown ? "" : "_without"));
            }
        round.pointerOverBoard = 1;
        Seen seen;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (Differ(frames[0][0].At(x, y), frames[0][1].At(x, y))) continue;
                if (!Differ(frames[1][0].At(x, y), frames[1][1].At(x, y))) continue;
                const std::uint8_t* p = frames[1][1].At(x, y);
                ++seen.count;
                seen.redness += p[0] - p[1];
            }
        if (seen.count > 0) seen.redness /= seen.count;
        return seen;
    };
    const Seen taken = reflectionOf("taken", 1, 1);
    const Seen refused = reflectionOf("refused", 0, 0);
    RecordProperty("taken_redness", std::to_string(taken.redness));
    RecordProperty("refused_redness", std::to_string(refused.redness));
    // Both reflections show in the felt, over some hundreds of pixels.
    EXPECT_GT(taken.count, w * h / 2000) << Tag();
    EXPECT_GT(refused.count, w * h / 2000) << Tag();
    EXPECT_GT(refused.redness, taken.redness + 20.0)
        << Tag() << ": the refused tile's reflection is " << refused.redness << " red over green, the taken one's "
        << taken.redness;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Sizes, RoundReflection,
                         testing::Values(SizeAndLang{800, 600, "en"}, SizeAndLang{1280, 1024, "en"}), ParamName);
