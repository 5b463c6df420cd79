/*
 * Checks when a held tile may be laid, mostly by filling a board's open ends and laid tiles by
 * hand, so that each rule can be tried alone. CanPlace goes through the open ends and needs a
 * matching value, a half or a double's middle near enough to the spot, a permitted direction, and
 * room around the new tile; its answer tells which part of the tile met the spot. The position is
 * stored in the tile whatever the answer. GetMatchingEnds and CountMatchingEnds look at values
 * alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Board.h"
#include "TileFactory.h"

namespace {

// The side is fixed at 0, as these tests vary only the place, value and mask.
OpenEnd Spot(float x, float z, Domino* owner, int value, int directions) {
    return OpenEnd{x, z, owner, 0, value, directions};
}

struct MatchCase {
    const char* what;
    int a, b;
    float angle;
    float x, z;  // where the tile is held
    int spotValue;
    // The bits are 1 for +x, 2 for +z, 4 for -x and 8 for -z. The bit needed is the way from the
    // half on the spot to the other half, so it turns round when the second half is the one that
    // matches.
    int spotMask;
    // 0 is a refusal, 1 puts the first half on the spot, 2 the second half, and 3 the middle of a
    // double.
    int kind;
};

// One open end at (10, 10) and no laid tile: the match search, the radius and
// the direction masks.
const MatchCase kMatchCases[] = {
    {"first half 0.3 from a spot whose mask lacks +x", 2, 5, 0, 10.3f, 10, 2, 0xe, 0},
    {"first half 0.3 from a spot allowing +x", 2, 5, 0, 10.3f, 10, 2, 0xf, 1},
    {"second half on the spot at 0 needs -x, mask lacks it", 2, 5, 0, 9, 10, 5, 0xb, 0},
    {"second half on the spot at 0 with -x", 2, 5, 0, 9, 10, 5, 0x4, 2},
    {"first half at 90 needs +z", 2, 5, 90, 10, 10, 2, 0x2, 1},
    {"first half at 90 without +z", 2, 5, 90, 10, 10, 2, 0xd, 0},
    {"second half at 90 needs -z", 2, 5, 90, 10, 9, 5, 0x8, 2},
    {"second half at 90 without -z", 2, 5, 90, 10, 9, 5, 0x7, 0},
    {"first half at 180 needs -x", 2, 5, 180, 10, 10, 2, 0x4, 1},
    {"first half at 180 without -x", 2, 5, 180, 10, 10, 2, 0xb, 0},
    {"second half at 180 needs +x", 2, 5, 180, 11, 10, 5, 0x1, 2},
    {"second half at 180 without +x", 2, 5, 180, 11, 10, 5, 0xe, 0},
    {"first half at 270 needs -z", 2, 5, 270, 10, 10, 2, 0x8, 1},
    {"first half at 270 without -z", 2, 5, 270, 10, 10, 2, 0x7, 0},
    {"second half at 270 needs +z", 2, 5, 270, 10, 11, 5, 0x2, 2},
    {"second half at 270 without +z", 2, 5, 270, 10, 11, 5, 0xd, 0},
    {"first half exactly 0.35 away", 2, 5, 0, 10.35f, 10, 2, 0xf, 0},
    {"first half 0.34 away", 2, 5, 0, 10.34f, 10, 2, 0xf, 1},
    {"first half 0.25 away on both axes", 2, 5, 0, 10.25f, 9.75f, 2, 0xf, 0},
    {"value shown by neither half", 2, 5, 0, 10, 10, 3, 0xf, 0},
    {"second half's value under the first half", 2, 5, 0, 10, 10, 5, 0xf, 0},
    {"an angle of 45 fits nowhere", 2, 5, 45, 10, 10, 2, 0xf, 0},
    {"90.7 steps as 90 but matches no direction bit", 2, 5, 90.7f, 10, 10, 2, 0xf, 0},
    {"double, first half on the spot, mask ignored", 4, 4, 0, 10, 10, 4, 0x0, 1},
    {"double, second half on the spot", 4, 4, 0, 9, 10, 4, 0x0, 2},
    {"double centred on the spot", 4, 4, 0, 9.5f, 10, 4, 0x0, 3},
    {"double centred on the spot at 270", 4, 4, 270, 10, 10.5f, 4, 0x0, 3},
    {"double of another value", 3, 3, 0, 10, 10, 4, 0xf, 0},
};

TEST(BoardPlacementTest, MatchSearchRadiusAndDirectionMasks) {
    // The owner stands far away and is not in the board's laid tiles, so it can't get in the way
    // of the lay.
    Domino owner = MakeTile(0, 2, 100, 100);
    for (const MatchCase& c : kMatchCases) {
        Board board;
        board.Reset();
        board.openEnds.push_back(Spot(10, 10, &owner, c.spotValue, c.spotMask));
        Domino tile = MakeTile(c.a, c.b, 0, 0, c.angle);
        // The limit is a true distance and not one for each axis: 0.25 off on both axes is about
        // 0.354 away and refused, while 0.34 along one axis passes. A 2-5 at 0 held at (9, 10) has
        // its second half at (10, 10), hence the answer 2 when the mask has -x.
        EXPECT_EQ(board.CanPlace(&tile, c.x, c.z), c.kind) << c.what;
        EXPECT_EQ(tile.x, c.x) << c.what << ": the held position is stored, not snapped";
        EXPECT_EQ(tile.z, c.z) << c.what;
    }
}

// With no open ends there is nothing to match, so even the opening tile gets 0 here; the caller
// lays that one without this answer.
TEST(BoardPlacementTest, NoOpenEndsAcceptsNothingButStoresThePosition) {
    Board board;
    board.Reset();
    Domino tile = MakeTile(6, 6);
    EXPECT_EQ(board.CanPlace(&tile, 15.5f, 14.25f), 0);
    EXPECT_EQ(tile.x, 15.5f);
    EXPECT_EQ(tile.z, 14.25f);
}

struct ClearanceCase {
    const char* what;
    int a, b;
    float angle, x, z;  // the tile laid on the spot at (10, 10), value a
    // Held by value, and copied in the test because the board's list takes pointers to tiles that
    // can be changed.
    Domino laid;        // a tile already on the board
    int kind;
};

// The new 2-5 covers x from 9.5 to 11.5. A laid tile at 12 starts at 11.5 and touches the far
// half, which refuses the lay; one at 12.8 starts at 12.3 and is clear. Contact with the near half
// is allowed, and a double laid across may be touched at both ends.
const ClearanceCase kClearanceCases[] = {
    {"laid tile under the new one", 2, 5, 0, 10, 10, MakeTile(1, 1, 11, 10, 90), 0},
    {"laid tile touching the far half's long side", 2, 5, 0, 10, 10, MakeTile(1, 1, 11, 11, 0), 0},
    {"laid tile touching the far half's other side", 2, 5, 0, 10, 10, MakeTile(1, 1, 11, 9, 0), 0},
    {"laid tile touching the far half's end", 2, 5, 0, 10, 10, MakeTile(1, 1, 12, 10, 0), 0},
    {"laid tile touching the near half's side", 2, 5, 0, 10, 10, MakeTile(1, 1, 9, 11, 0), 1},
    {"laid tile a cell clear of the far end", 2, 5, 0, 10, 10, MakeTile(1, 1, 12.8f, 10, 0), 1},
    {"far half of a second-half lay at 90 touched at its end", 5, 2, 90, 10, 9, MakeTile(1, 1, 10, 8, 270), 0},
    {"the same lay with that tile a cell further", 5, 2, 90, 10, 9, MakeTile(1, 1, 10, 7, 270), 2},
    {"double across with tiles touching both its ends", 4, 4, 90, 10, 9.5f, MakeTile(1, 1, 10, 11.5f, 90), 3},
    {"the same double in line overlaps that tile", 4, 4, 90, 10, 10, MakeTile(1, 1, 10, 11.5f, 90), 0},
    {"double in line with its far half touched", 4, 4, 0, 10, 10, MakeTile(1, 1, 11, 11, 90), 0},
};

TEST(BoardPlacementTest, OverlapAndFarHalfClearance) {
    Domino owner = MakeTile(0, 2, 100, 100);
    for (const ClearanceCase& c : kClearanceCases) {
        Board board;
        board.Reset();
        Domino laid = c.laid;
        board.placed.push_back(&laid);
        // A 5-2 row stands for a 2-5 laid with its second half on a value-5 spot.
        int a = c.a <= c.b ? c.a : c.b;
        int b = c.a <= c.b ? c.b : c.a;
        // The spot's value works out as the row's first number: 2 for a 2-5 row, and 5 for a 5-2
        // row, whose tile is still made as 2-5.
        int value = c.a <= c.b ? a : b;
        // With every direction allowed, a refusal can come only from the laid tile.
        board.openEnds.push_back(Spot(10, 10, &owner, value, 0xf));
        Domino tile = MakeTile(a, b, 0, 0, c.angle);
        EXPECT_EQ(board.CanPlace(&tile, c.x, c.z), c.kind) << c.what;
    }
}

// Every angle and both in-line kinds, worked out from the cells: a tile laid in
// the next cell beyond the far half, or beside it, stops the lay; the same
// tile beside the near half does not.
TEST(BoardPlacementTest, FarHalfStripsAtEveryAngleAndKind) {
    // The way from first half to second for each quarter turn, in the same order as the mask bits
    // 1, 2, 4 and 8.
    const float step[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    Domino owner = MakeTile(0, 2, 100, 100);
    for (int quarter = 0; quarter < 4; ++quarter) {
        const float vx = step[quarter][0], vz = step[quarter][1];
        const float px = -vz, pz = vx;  // a quarter turn: across the tile
        for (int kind = 1; kind <= 2; ++kind) {
            // CanPlace takes the first half's position. For kind 2 that is one step back from the
            // spot, so that the second half lands on (10, 10).
            const float qx = kind == 1 ? 10 : 10 - vx, qz = kind == 1 ? 10 : 10 - vz;
            const float nearX = 10, nearZ = 10;  // the half on the spot
            const float farX = kind == 1 ? qx + vx : qx, farZ = kind == 1 ? qz + vz : qz;
            // Points from the half on the spot to the far half. At 90 with kind 2 the first half
            // is at (10, 9) and is the far one, so this is (0, -1) and the cell beyond it is (10,
            // 8).
            const float ux = kind == 1 ? vx : -vx, uz = kind == 1 ? vz : -vz;
            struct Contact {
                const char* what;
                float x, z;  // first half of the laid tile
                int angle;   // pointing away from the new tile
                int kind;
            };
            // Turns a unit step back into its angle. Exact comparison works as the steps are only
            // 0, 1 and -1, and a negated zero still equals zero. The -1 is not reached with the
            // steps passed below.
            auto angleOf = [&](float dx, float dz) {
                for (int q = 0; q < 4; ++q) {
                    if (step[q][0] == dx && step[q][1] == dz) return q * 90;
                }
                return -1;
            };
            // Each laid tile starts in the named cell and runs away from the new one, so its first
            // half alone makes the contact.
            const Contact contacts[] = {
                {"beyond the far end", farX + ux, farZ + uz, angleOf(ux, uz), 0},
                {"beside the far half", farX + px, farZ + pz, angleOf(px, pz), 0},
                {"beside the far half, other side", farX - px, farZ - pz, angleOf(-px, -pz), 0},
                {"beside the near half", nearX + px, nearZ + pz, angleOf(px, pz), kind},
                {"beside the near half, other side", nearX - px, nearZ - pz, angleOf(-px, -pz), kind},
            };
            for (const Contact& c : contacts) {
                Board board;
                board.Reset();
                // The value picks the half under test, 2 for the first and 5 for the second, as
                // the other half's value would not match.
                board.openEnds.push_back(Spot(10, 10, &owner, kind == 1 ? 2 : 5, 0xf));
                Domino laid = MakeTile(1, 1, c.x, c.z, static_cast<float>(c.angle));
                board.placed.push_back(&laid);
                Domino tile = MakeTile(2, 5, 0, 0, 90.0f * quarter);
                EXPECT_EQ(board.CanPlace(&tile, qx, qz), c.kind)
                    << "angle " << 90 * quarter << ", kind " << kind << ": laid tile " << c.what;
            }
        }
    }
}

TEST(BoardPlacementTest, FirstEndThatPassesEveryTestDecides) {
    Board board;
    board.Reset();
    Domino owner = MakeTile(0, 2, 100, 100);
    // Two spots at the same place: the first refuses by its mask, the second
    // accepts.
    board.openEnds.push_back(Spot(10, 10, &owner, 2, 0x0));
    // Bit 1 is +x, the way a tile at 0 runs from its first half. A search that gave up at the
    // first spot with the right place and value would answer 0.
    board.openEnds.push_back(Spot(10, 10, &owner, 2, 0x1));
    Domino tile = MakeTile(2, 5, 0, 0, 0);
    EXPECT_EQ(board.CanPlace(&tile, 10, 10), 1);
}

TEST(BoardPlacementTest, MatchingEndsCountValuesOnly) {
    Board board;
    board.Reset();
    Domino owner = MakeTile(0, 3, 100, 100);
    board.openEnds.push_back(Spot(1, 1, &owner, 3, 0x0));
    board.openEnds.push_back(Spot(2, 2, &owner, 4, 0xf));
    board.openEnds.push_back(Spot(3, 3, &owner, 3, 0xf));
    Domino blocker = MakeTile(5, 5, 3, 3, 0);  // covers the third spot
    board.placed.push_back(&blocker);

    Domino three = MakeTile(3, 3);
    // Filled beforehand to show that the old contents are dropped and not added to.
    std::vector<OpenEnd> out(5);
    // The spot with an empty mask and the one under the blocker both count, so a match here does
    // not mean that the tile can be laid.
    EXPECT_EQ(board.GetMatchingEnds(&three, out), 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 1);
    EXPECT_EQ(out[1].x, 3);
    EXPECT_EQ(board.CountMatchingEnds(&three), 2);

    Domino threeFour = MakeTile(3, 4);
    // Both halves are looked up: two spots show 3 and one shows 4.
    EXPECT_EQ(board.GetMatchingEnds(&threeFour, out), 3);
    Domino six = MakeTile(6, 6);
    EXPECT_EQ(board.GetMatchingEnds(&six, out), 0);
    EXPECT_TRUE(out.empty());
}

}  // namespace
