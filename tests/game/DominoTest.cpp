/*
 * Checks where a tile's footprint lies, what a fresh tile record holds and how the full set is
 * built. One tile laid at the origin is turned to each row's angle and tested against that row's
 * rectangle, which fixes the side its second half falls on and that touching edges count as
 * meeting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Domino.h"
#include "TileFactory.h"

namespace {

// x and z are the rectangle's low corner, w and h its extents along x and z.
struct FootprintCase {
    const char* what;
    float angle;
    float x, z, w, h;
    int meets;
};

// A tile with its first half at (0, 0); each row is a rectangle at one angle.
const FootprintCase kFootprintCases[] = {
    {"square just past the second half at 0", 0, 1.6f, -0.4f, 0.8f, 0.8f, 0},
    {"square whose edge touches the second half at 0", 0, 1.5f, -0.4f, 0.8f, 0.8f, 1},
    {"square behind the first half at 0", 0, -1.4f, -0.4f, 0.8f, 0.8f, 0},
    {"square touching the first half's back edge at 0", 0, -1.3f, -0.4f, 0.8f, 0.8f, 1},
    {"square on the second half at 90", 90, -0.4f, 1.5f, 0.8f, 0.8f, 1},
    {"square past +x at 90", 90, 1.6f, -0.4f, 0.8f, 0.8f, 0},
    {"square beside the first half at 90 (edge)", 90, 0.5f, -0.4f, 0.8f, 0.8f, 1},
    {"square on the second half at 180", 180, -1.4f, -0.4f, 0.8f, 0.8f, 1},
    {"square past -x at 180", 180, -2.4f, -0.4f, 0.8f, 0.8f, 0},
    {"square at +x at 180 (first half only)", 180, 0.6f, -0.4f, 0.8f, 0.8f, 0},
    {"square on the second half at 270", 270, -0.4f, -1.4f, 0.8f, 0.8f, 1},
    {"square past -z at 270", 270, -0.4f, -2.4f, 0.8f, 0.8f, 0},
    {"square at +z at 270", 270, -0.4f, 0.6f, 0.8f, 0.8f, 0},
    {"zero-size rectangle on the footprint corner", 0, 1.5f, 0.5f, 0.0f, 0.0f, 1},
    {"zero-size rectangle just off the corner", 0, 1.5f, 0.5001f, 0.0f, 0.0f, 0},
    {"an angle of 45 meets nothing", 45, -0.4f, -0.4f, 0.8f, 0.8f, 0},
    {"90.7 behaves as 90", 90.7f, -0.4f, 1.5f, 0.8f, 0.8f, 1},
    {"90.7 does not reach +x", 90.7f, 1.6f, -0.4f, 0.8f, 0.8f, 0},
    {"a huge angle meets nothing", 1e30f, -0.4f, -0.4f, 0.8f, 0.8f, 0},
    {"a rectangle enclosing the tile", 0, -5, -5, 10, 10, 1},
};

TEST(DominoTest, FootprintMeetsRectanglesByAngle) {
    for (const FootprintCase& c : kFootprintCases) {
        Domino tile = MakeTile(2, 5, 0, 0, c.angle);
        // At angle 0 the footprint spans x from -0.5 to 1.5, so the square from -1.3, ending at
        // -0.5, meets it, while the one from -1.4 ends at -0.6 and misses.
        EXPECT_EQ(tile.Intersects(c.x, c.z, c.w, c.h), c.meets) << c.what;
    }
}

TEST(DominoTest, FreshRecordHasNoOwnerAndNoLinks) {
    Domino tile;
    EXPECT_EQ(tile.owner, -1);
    EXPECT_EQ(tile.a, 0);
    EXPECT_EQ(tile.b, 0);
    EXPECT_EQ(tile.link1, nullptr);
    EXPECT_EQ(tile.link2, nullptr);
    EXPECT_EQ(tile.angle, 0.0f);
}

TEST(DominoTest, SetHoldsEveryPairOnceInOrder) {
    std::vector<Domino> set;
    BuildDominoSet(set);
    // Stops here on a wrong size, because the loops below index the vector up to 27.
    ASSERT_EQ(set.size(), 28u);
    size_t k = 0;
    for (int a = 0; a <= 6; ++a) {
        // Starting b at a skips mirrored pairs, and k runs on across rows: 0-0 to 0-6 take 0 to 6,
        // then 1-1 is at 7.
        for (int b = a; b <= 6; ++b, ++k) {
            EXPECT_EQ(set[k].a, a);
            EXPECT_EQ(set[k].b, b);
        }
    }
}

}  // namespace
