// The round drawn for real: a tile is laid by a mouse release at the pixel
// where an open end's marker appeared, through SDL's pointer and the
// engine's pick ray; and a drawn board read back shows each tile where it was
// laid (the ray through its pixels lands on its footprint) and its shadow as
// felt made darker, on the side away from the light. The frames are kept
// in the case's folder (round_gl) when it fails, for a person to look at.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <algorithm>

#include "Font.h"
#include "RoundGlRig.h"
#include "RoundInput.h"
#include "RoundLayout.h"
#include "RoundRules.h"
#include "RoundScreens.h"

namespace {

class RoundGl : public RoundGlRig {
protected:
    // This window sits in the screen's far corner, clear of the other
    // suites' windows, which open at the top left.
    static void SetUpTestSuite() { StartVideoAt("872,716"); }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenRound("RoundGl", "round_gl"));
        // The scene's one light is the board's shadow light (as the scene file
        // stores it, to a few millionths).
        ASSERT_NEAR(round.board.lightVector[0], kLightX, 1e-4f);
        ASSERT_NEAR(round.board.lightVector[1], kLightY, 1e-4f);
        ASSERT_NEAR(round.board.lightVector[2], kLightZ, 1e-4f);
        ASSERT_NEAR(round.board.lightVector[3], 1.0f, 1e-4f);
    }

    static int Sum(const Rgb& p) { return p.r + p.g + p.b; }
    static bool Near(const Rgb& p, roundassets::Colour c, int tolerance) {
        return std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
    }
};

TEST_F(RoundGl, ATileIsLaidByAReleaseWhereAnOpenEndWasDrawn) {
    LayOnBoard(round, 2, 5, 15, 15, 0);
    GiveHand(round, 0, {{5, 6}, {0, 0}});
    GiveHand(round, 1, {{4, 4}});
    round.firstMove = 0;
    round.currentPlayer = 0;
    Domino* held = FindTile(round, 5, 6);
    round.selected = held;
    round.dragAngle = 0.0f;
    round.pointerOverBoard = 0;
    BeginRoundPass(round, 1.0f);
    ASSERT_TRUE(MovePointer(5, 5));

    // The marker of the end straight beyond the 5, alone on the board, against
    // the same frame without markers.
    const std::vector<OpenEnd> ends = round.board.openEnds;
    const OpenEnd* target = nullptr;
    for (const OpenEnd& end : ends) {
        if (end.value == 5 && end.x == 17.0f && end.z == 15.0f) target = &end;
    }
    ASSERT_NE(target, nullptr);
    round.board.openEnds = {*target};
    const std::vector<Rgb> marked = DrawAndRead("lay_marker");
    round.board.openEnds.clear();
    const std::vector<Rgb> plain = DrawAndRead("lay_plain");
    round.board.openEnds = ends;
    ASSERT_EQ(marked.size(), plain.size());
    ASSERT_FALSE(marked.empty());

    // The pointer names the cell drawn under it, so the held tile's first
    // half covers the marker when the pointer is on the marker: its drawn
    // pixels' centre.
    int count = 0;
    long sumX = 0, sumY = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (Sum(marked[y * kWidth + x]) - Sum(plain[y * kWidth + x]) > 100) {
                ++count;
                sumX += x;
                sumY += y;
            }
        }
    }
    ASSERT_GT(count, 10) << "the marker was not drawn";
    const int px = static_cast<int>(sumX / count), py = static_cast<int>(sumY / count);

    SoundLog sounds;
    sounds.Attach(round);
    ASSERT_TRUE(MovePointer(px, py));
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, px, py);
    UpdateGame(view);

    ASSERT_EQ(round.board.placed.size(), 2u)
        << "release at pixel " << px << ", " << py << " picked " << round.pickPoint.x << ", " << round.pickPoint.z;
    EXPECT_EQ(round.board.placed.back(), held);
    EXPECT_FLOAT_EQ(held->x, 17.0f) << "snapped onto the end";
    EXPECT_FLOAT_EQ(held->z, 15.0f);
    EXPECT_FLOAT_EQ(held->angle, 0.0f);
    EXPECT_EQ(round.players[0].hand.size(), 1u);
    EXPECT_EQ(round.currentPlayer, 1);
    EXPECT_EQ(sounds.sounds, std::vector<RoundSound>{RoundSound::Laid});
    round.selected = nullptr;
    DrawAndRead("lay_after");
}

TEST_F(RoundGl, ADrawnBoardShowsTheTilesWhereLaidAndTheirShadowsDarker) {
    LayOnBoard(round, 2, 5, 15, 15, 0);
    LayOnBoard(round, 5, 6, 17, 15, 0);
    Domino* upright = FindTile(round, 2, 3);
    upright->angle = 270.0f;
    round.board.PlaceDomino(upright, 14, 15);
    ASSERT_EQ(round.board.placed.size(), 3u);
    GiveHand(round, 1, {{4, 4}});
    GiveHand(round, 0, {{0, 0}});
    round.firstMove = 0;
    round.currentPlayer = 1;  // no markers, the hand at the bottom face down
    round.cpuDecided = 0;
    round.camera.cameraPreset = 3;
    ApplyCameraPreset(round.camera);
    // The pointer sprite is the only pure white on screen; the comparisons
    // below leave it out in case the shared pointer moves between frames.
    shown.shadow = 1;
    const std::vector<Rgb> shadowed = DrawAndRead("board_shadow");
    shown.shadow = 0;
    const std::vector<Rgb> unshadowed = DrawAndRead("board_plain");
    const std::vector<Domino*> laid = round.board.placed;
    round.board.placed.clear();
    const std::vector<Rgb> empty = DrawAndRead("board_empty");
    round.board.placed = laid;
    ASSERT_FALSE(shadowed.empty());

    // Tiles: pixels of a tile's own face colour, above the hand strip, cast
    // back onto the tiles' top plane, land on that tile's footprint.
    for (const Domino* tile : laid) {
        SCOPED_TRACE(::testing::Message() << "tile " << tile->a << "-" << tile->b);
        const roundassets::Colour colour = roundassets::TileColour(tile->a, tile->b);
        int seen = 0, misplaced = 0;
        for (int y = 0; y < kHeight * 3 / 4; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Rgb& p = unshadowed[y * kWidth + x];
                // Faces are stored at 5, 6 and 5 bits a channel.
                if (!Near(p, colour, 10) || Near(empty[y * kWidth + x], colour, 10)) continue;
                ++seen;
                float wx, wz;
                RayAt(x + 0.5f, y + 0.5f, Board::kTileThickness, &wx, &wz);
                const float cx = wx + 16.0f, cz = wz + 16.0f;
                if (!tile->Intersects(cx - 0.1f, cz - 0.1f, 0.2f, 0.2f)) ++misplaced;
            }
        }
        EXPECT_GT(seen, 30);
        EXPECT_LE(misplaced, seen / 50) << seen << " pixels";
    }

    // Shadows: every change the shadow pass makes darkens the felt, and the
    // darkened felt lies on the far side of the tiles from the light (at -x).
    int darker = 0, brighter = 0;
    double shadowX = 0;
    for (int y = 0; y < kHeight * 3 / 4; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (Sum(shadowed[y * kWidth + x]) == 765 || Sum(unshadowed[y * kWidth + x]) == 765) continue;
            const int difference = Sum(shadowed[y * kWidth + x]) - Sum(unshadowed[y * kWidth + x]);
            if (difference > 6) ++brighter;
            if (difference < -40) {
                ++darker;
                EXPECT_TRUE(Near(unshadowed[y * kWidth + x], roundassets::kFelt, 8)) << "at " << x << ", " << y;
                float wx, wz;
                RayAt(x + 0.5f, y + 0.5f, 0.0f, &wx, &wz);
                shadowX += wx;
            }
        }
    }
    EXPECT_EQ(brighter, 0);
    ASSERT_GT(darker, 50);
    double tilesX = 0;
    for (const Domino* tile : laid) tilesX += tile->x - 16.0f;
    EXPECT_GT(shadowX / darker, tilesX / laid.size()) << "shadows fall away from the light";
}

TEST_F(RoundGl, TheStartScreenWritesWhoStartsCentredWithTheBigFont) {
    const char* face = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (access(face, R_OK) != 0) GTEST_SKIP() << "no " << face;
    Font big;
    ASSERT_EQ(big.Init(&engine), 1);
    ASSERT_EQ(big.Open(face, 24), 1);
    const TextId starts = big.RenderUtf8("You start", -1);
    const TextId click = big.RenderUtf8("Click", -1);
    big.UploadTexture(-1);
    view.bigFont = &big;
    shown.lines[19] = starts;
    shown.lines[13] = click;
    round.currentPlayer = 0;
    const std::vector<Rgb> frame = DrawAndRead("start_screen", DrawStartRoundFrame);
    ASSERT_FALSE(frame.empty());

    // The bright pixels of the line, leaving out the pointer sprite. Who
    // starts stands 44 scaled pixels above the middle of the screen, the
    // prompt (line 13) in the next row.
    const RoundLayout layout(kWidth, kHeight, view.LineHeight(RoundFont::Small), view.LineHeight(RoundFont::Big));
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    struct Box {
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    };
    auto brightBox = [&](int fromY, int toY) {
        Box box;
        for (int y = fromY; y < toY; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (Sum(frame[y * kWidth + x]) < 600) continue;
                if (x >= mx - 1 && x <= mx + 17 && y >= my - 1 && y <= my + 17) continue;
                box.x0 = std::min(box.x0, x);
                box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y);
                box.y1 = std::max(box.y1, y);
            }
        }
        return box;
    };
    const Box first = brightBox(0, layout.startPromptY);
    ASSERT_GE(first.x1, 0) << "line 19 not drawn";
    EXPECT_GE(first.y0, layout.starterY);
    EXPECT_LT(first.y1, layout.starterY + layout.bigLine + 2);
    EXPECT_NEAR((first.x0 + first.x1) / 2.0, kWidth / 2.0, 3.0);
    EXPECT_LE(first.x1 - first.x0 + 1, big.GetStringWidth(starts));
    EXPECT_GE(first.x1 - first.x0 + 1, big.GetStringWidth(starts) - 6);
    view.bigFont = nullptr;
}

}  // namespace
