// The open ends' markers as a player aims at them, with the X server's own
// pointer and buttons, at every screen size the options offer: a drop at
// the centre of a marker as drawn (found in the frame read back against the
// same frame without markers) is taken, at the angle that fits, in each of
// the four views F5 to F8 choose; a marker's glow at its fullest lies where
// a drop is taken; and the held tile is drawn over the glow of the end it is
// held on. The frames are kept in the case's
// folder (open_end_marker) when it fails, for a person to look at.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "OpenEndBoards.h"
#include "RoundInput.h"
#include "RoundRules.h"
#include "RoundSimulator.h"
#include "SizedPointerRig.h"

namespace {

// The height a held tile is drawn at above the table: the pointer aims it.
constexpr float kHeldLift = 0.3f;
// The board takes a tile's half on an end within this many cells of it.
constexpr float kMatchRadius = 0.35f;

const std::vector<PresetCase> kPresets = PresetKeys({"F5 back to F6", SDLK_F5, 1, 40.0f});

struct Pixel {
    int x = 0, y = 0;
};

int Difference(const Rgb& p, const Rgb& q) { return std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b); }

class OpenEndMarker : public SizedPointerRig {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenSized("OpenEndMarker", "open_end_marker"));
        // Without shadows a frame changes only where the tiles and the
        // markers are drawn.
        shown.shadow = 0;
        dealer.KeepSetOrder(round);
    }

    // Board 0 is laid by hand: a line of seven tiles running from the board's
    // middle away from the eye to its far edge, so that the double at its end
    // offers ends far up the screen.
    // The others are the dealer's simulated rounds.
    bool DealBoard(int seed) {
        return dealer.Deal(round, seed, [](RoundState& r) {
            ResetToBoneyard(r);
            const int line[7][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 6}};
            for (int i = 0; i < 7; ++i) LayOnBoard(r, line[i][0], line[i][1], 16, 15.0f - 2 * i, 270);
            GiveHand(r, 0, {{0, 6}, {2, 6}, {1, 1}});
            GiveHand(r, 1, {{0, 0}, {1, 3}});
            r.firstMove = 0;
        });
    }

    void ChoosePreset(const PresetCase& c) { PressPresetKey(round, view, c); }

    // The centre of the one end's marker as drawn at its fullest, against
    // the frame without markers; false when too little of it shows or the
    // hand takes the pointer there.
    bool MarkerCentre(const std::vector<Rgb>& plain, const OpenEnd& end, const std::string& shot, Pixel* centre) {
        const std::vector<OpenEnd> ends = round.board.openEnds;
        round.board.openEnds = {end};
        const std::vector<Rgb> marked = DrawAndRead(shot);
        round.board.openEnds = ends;
        long sumX = 0, sumY = 0, count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (Difference(marked[y * width + x], plain[y * width + x]) > 60) {
                    sumX += x;
                    sumY += y;
                    ++count;
                }
            }
        }
        if (count < 12) return false;
        centre->x = static_cast<int>(std::lround(static_cast<double>(sumX) / count));
        centre->y = static_cast<int>(std::lround(static_cast<double>(sumY) / count));
        return centre->y < HandTopRow(view) && centre->x > 0 && centre->x < width - 1 && centre->y > 0;
    }

    BoardDealer dealer;
};

TEST_P(OpenEndMarker, ADropAtTheCentreOfEveryDrawnMarkerIsTakenAtTheAngleThatFits) {
    int laid = 0;
    for (const PresetCase& preset : kPresets) {
        for (int seed = 0; seed <= 8; ++seed) {
            SCOPED_TRACE(testing::Message() << Tag() << ", " << preset.name << ", seed " << seed);
            if (!DealBoard(seed)) continue;
            ChoosePreset(preset);
            // The pointer's picture waits at the top while the frames are drawn.
            ASSERT_TRUE(RealMoveTo(width / 2, 2));
            const std::string shot = Tag() + "_" + preset.name[1] + "_seed" + std::to_string(seed);
            const std::vector<OpenEnd> ends = round.board.openEnds;
            round.board.openEnds.clear();
            const std::vector<Rgb> plain = DrawAndRead(shot + "_plain");
            round.board.openEnds = ends;
            std::vector<std::pair<size_t, Pixel>> marked;
            for (size_t e = 0; e < ends.size(); ++e) {
                Pixel centre;
                if (MarkerCentre(plain, ends[e], shot + "_end" + std::to_string(e), &centre))
                    marked.push_back({e, centre});
            }
            for (const auto& [e, centre] : marked) {
                // Each end on a fresh deal of the same board.
                ASSERT_TRUE(DealBoard(seed));
                ChoosePreset(preset);
                const OpenEnd end = round.board.openEnds[e];
                const std::vector<Placement> placements = PlacementsOn(round, end);
                const Placement* chosen = HumansPlacement(round, placements);
                if (!chosen) continue;
                Domino* tile = chosen->tile;
                round.selected = tile;
                round.dragAngle = 0.0f;
                ASSERT_TRUE(RealMoveTo(centre.x, centre.y));
                while (round.dragAngle != chosen->angle) ASSERT_TRUE(RealClick(centre.x, centre.y, 3));
                // One pass with the pointer still: the held tile fits here.
                UpdateGame(view);
                EXPECT_EQ(round.dragValid, 1)
                    << "tile " << tile->a << "-" << tile->b << " held at angle " << chosen->angle
                    << " on the marker at pixel " << centre.x << ", " << centre.y << " of the end at " << end.x << ", "
                    << end.z << " is drawn refused";
                const size_t before = round.board.placed.size();
                ASSERT_TRUE(RealClick(centre.x, centre.y));
                ASSERT_EQ(round.board.placed.size(), before + 1)
                    << "released at pixel " << centre.x << ", " << centre.y << " for tile " << tile->a << "-" << tile->b
                    << " at angle " << chosen->angle << " on the end at " << end.x << ", " << end.z
                    << "; the pointer named cell " << PickCellX(round) << ", " << PickCellZ(round);
                EXPECT_TRUE(Covers(*tile, end)) << "tile " << tile->a << "-" << tile->b << " laid at " << tile->x
                                                << ", " << tile->z << ", not on the end at " << end.x << ", " << end.z;
                ++laid;
            }
        }
    }
    std::printf("%s: %d tiles laid by a drop at a marker's centre\n", Tag().c_str(), laid);
    EXPECT_GT(laid, 60);
}

// Every pixel of a marker's glow at its fullest shows a point of the board
// where a drop is taken: within the match radius of its end, at the height
// a held tile is drawn.
TEST_P(OpenEndMarker, AMarkersGlowIsNoWiderThanWhereADropIsTaken) {
    int checked = 0;
    for (const PresetCase& preset : kPresets) {
        SCOPED_TRACE(testing::Message() << Tag() << ", " << preset.name);
        ASSERT_TRUE(DealBoard(0));
        ChoosePreset(preset);
        ASSERT_TRUE(RealMoveTo(width / 2, 2));
        const std::vector<OpenEnd> ends = round.board.openEnds;
        round.board.openEnds.clear();
        const std::vector<Rgb> plain = DrawAndRead(Tag() + "_glow_plain");
        for (const OpenEnd& end : ends) {
            round.board.openEnds = {end};
            const std::vector<Rgb> marked = DrawAndRead(Tag() + "_glow");
            // One pixel of slack at the glow's rim.
            float worst = 0.0f;
            Pixel at;
            for (int y = 0; y < HandTopRow(view); ++y) {
                for (int x = 0; x < width; ++x) {
                    if (Difference(marked[y * width + x], plain[y * width + x]) <= 24) continue;
                    float wx = 0.0f, wz = 0.0f;
                    RayAt(static_cast<float>(x), static_cast<float>(y), kHeldLift, &wx, &wz);
                    float nx = 0.0f, nz = 0.0f;
                    RayAt(static_cast<float>(x + 1), static_cast<float>(y + 1), kHeldLift, &nx, &nz);
                    const float slack = std::hypot(nx - wx, nz - wz);
                    const float off = std::hypot(wx + 16.0f - end.x, wz + 16.0f - end.z) - slack;
                    if (off > worst) {
                        worst = off;
                        at = {x, y};
                    }
                    ++checked;
                }
            }
            EXPECT_LE(worst, kMatchRadius) << "the glow of the end at " << end.x << ", " << end.z << " shows at pixel "
                                           << at.x << ", " << at.y << " a point " << worst << " cells from it";
        }
        round.board.openEnds = ends;
    }
    EXPECT_GT(checked, 1000);
}

// The held tile covers the glow of the end it is held on: its pixels are the
// same whether the markers are drawn or not.
TEST_P(OpenEndMarker, TheHeldTileIsDrawnOverTheGlow) {
    ResetToBoneyard(round);
    LayOnBoard(round, 2, 5, 15, 15, 0);
    GiveHand(round, 0, {{5, 6}, {0, 0}});
    GiveHand(round, 1, {{4, 4}});
    round.state = GameState::Game;
    round.firstMove = 0;
    round.currentPlayer = 0;
    round.selected = nullptr;
    round.camera.cameraPreset = 1;
    ApplyCameraPreset(round.camera);
    ASSERT_TRUE(RealMoveTo(width / 2, 2));
    const std::vector<OpenEnd> ends = round.board.openEnds;
    const OpenEnd* target = nullptr;
    for (const OpenEnd& end : ends) {
        if (end.value == 5 && end.x == 17.0f && end.z == 15.0f) target = &end;
    }
    ASSERT_NE(target, nullptr);
    round.board.openEnds.clear();
    const std::vector<Rgb> plain = DrawAndRead(Tag() + "_held_plain");
    round.board.openEnds = ends;
    Pixel centre;
    ASSERT_TRUE(MarkerCentre(plain, *target, Tag() + "_held_marker", &centre));

    // The 5-6 picked and held on the end beyond the 5.
    round.selected = FindTile(round, 5, 6);
    ASSERT_TRUE(RealMoveTo(centre.x, centre.y));
    UpdateGame(view);
    ASSERT_EQ(round.pointerOverBoard, 1);
    ASSERT_EQ(round.dragValid, 1);
    const std::vector<Rgb> withGlow = DrawAndRead(Tag() + "_held_glow");
    round.board.openEnds.clear();
    const std::vector<Rgb> withoutGlow = DrawAndRead(Tag() + "_held_no_glow");
    round.board.openEnds = ends;

    // The held tile's pixels: where it changes the frame without markers.
    int tilePixels = 0, changed = 0;
    for (int i = 0; i < width * height; ++i) {
        if (Difference(withoutGlow[i], plain[i]) <= 12) continue;
        ++tilePixels;
        if (Difference(withGlow[i], withoutGlow[i]) > 12) ++changed;
    }
    EXPECT_GT(tilePixels, 100);
    EXPECT_EQ(changed, 0) << "of the held tile's " << tilePixels << " pixels, " << changed << " show the glow";
}

INSTANTIATE_TEST_SUITE_P(Sizes, OpenEndMarker, testing::ValuesIn(kOptionSizes), SizeName);

}  // namespace
