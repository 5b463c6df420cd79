/*
 * Lays tiles on a board without any drawing and checks what each lay leaves behind: the tile's
 * snapped position, the links between neighbours, and the list of open ends with their values,
 * sides and direction masks. Most tests lay a first tile, ask CanPlace about a second one and then
 * hand the same or a nearby position to PlaceDomino, which does the snapping, linking and
 * replacing of spots. The board keeps pointers to the tiles, so these are locals that stay in
 * place while the board is used.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Board.h"
#include "TileFactory.h"

namespace {

// The expected contents of an OpenEnd, apart from its owner. Value comes before side here, while
// OpenEnd itself takes side before value, so rows can't be copied from one to the other.
struct ExpectedSpot {
    float x, z;
    int value;
    // 0 stands for the first half and 1 for the second. On a double, 2 and 3 are the spots at the
    // middle of its long sides.
    int side;
    // One bit for each way a tile may run on from the spot: 1 is +x, 2 is +z, 4 is -x and 8 is -z.
    // The spot at (9, 10) before a tile at (10, 10) has 0xe, everything but +x, which would lead
    // back into the tile.
    int directions;
};

// Spots are compared in list order, so a change in the order they are added fails too. A failed
// size check leaves only this helper, before any index is used; the calling test goes on. Exact
// float comparison works because the coordinates are whole or half cells.
void ExpectSpots(const Board& board, const std::vector<ExpectedSpot>& expected, const char* what) {
    ASSERT_EQ(board.openEnds.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const OpenEnd& end = board.openEnds[i];
        EXPECT_EQ(end.x, expected[i].x) << what << " spot " << i;
        EXPECT_EQ(end.z, expected[i].z) << what << " spot " << i;
        EXPECT_EQ(end.value, expected[i].value) << what << " spot " << i;
        EXPECT_EQ(end.side, expected[i].side) << what << " spot " << i;
        EXPECT_EQ(end.directions, expected[i].directions) << what << " spot " << i;
    }
}

struct FirstTileCase {
    const char* what;
    int a, b;
    float angle;
    std::vector<ExpectedSpot> spots;  // for a first tile laid at (10, 10)
};

// The first tile of a round offers every spot around it; the masks point away
// from the tile.
const FirstTileCase kFirstTileCases[] = {
    {"2-5 at 0",
     2,
     5,
     0,
     {{9, 10, 2, 0, 0xe},
      {10, 9, 2, 0, 0xc},
      {10, 11, 2, 0, 0x6},
      {12, 10, 5, 1, 0xb},
      {11, 9, 5, 1, 0x9},
      {11, 11, 5, 1, 0x3}}},
    {"2-5 at 90",
     2,
     5,
     90,
     {{10, 9, 2, 0, 0xd},
      {9, 10, 2, 0, 0xc},
      {11, 10, 2, 0, 0x9},
      {10, 12, 5, 1, 0x7},
      {9, 11, 5, 1, 0x6},
      {11, 11, 5, 1, 0x3}}},
    {"2-5 at 180",
     2,
     5,
     180,
     {{11, 10, 2, 0, 0xb},
      {10, 9, 2, 0, 0x9},
      {10, 11, 2, 0, 0x3},
      {8, 10, 5, 1, 0xe},
      {9, 9, 5, 1, 0xc},
      {9, 11, 5, 1, 0x6}}},
    {"2-5 at 270",
     2,
     5,
     270,
     {{10, 11, 2, 0, 0x7},
      {9, 10, 2, 0, 0x6},
      {11, 10, 2, 0, 0x3},
      {10, 8, 5, 1, 0xd},
      {9, 9, 5, 1, 0xc},
      {11, 9, 5, 1, 0x9}}},
    {"4-4 at 0", 4, 4, 0, {{9, 10, 4, 0, 0xe}, {12, 10, 4, 1, 0xb}, {10.5f, 9, 4, 2, 0x8}, {10.5f, 11, 4, 3, 0x2}}},
    {"4-4 at 90", 4, 4, 90, {{10, 9, 4, 0, 0xd}, {10, 12, 4, 1, 0x7}, {11, 10.5f, 4, 2, 0x1}, {9, 10.5f, 4, 3, 0x4}}},
    {"4-4 at 180", 4, 4, 180, {{11, 10, 4, 0, 0xb}, {8, 10, 4, 1, 0xe}, {9.5f, 9, 4, 2, 0x8}, {9.5f, 11, 4, 3, 0x2}}},
    {"4-4 at 270", 4, 4, 270, {{10, 11, 4, 0, 0x7}, {10, 8, 4, 1, 0xd}, {11, 9.5f, 4, 2, 0x1}, {9, 9.5f, 4, 3, 0x4}}},
    {"a tile at 45 offers nothing", 2, 5, 45, {}},
};

// The second half lies one cell from the first, along +x at 0, +z at 90, -x at 180 and -z at 270.
// So 2-5 at 90 covers (10, 10) and (10, 11), and its end spots are (10, 9) and (10, 12).
TEST(BoardLayingTest, FirstTileOffersItsSpotsAtEachAngle) {
    for (const FirstTileCase& c : kFirstTileCases) {
        // Each row needs an empty board, since a lay adds to the spots already there.
        Board board;
        board.Reset();
        Domino tile = MakeTile(c.a, c.b, 0, 0, c.angle);
        board.PlaceDomino(&tile, 10, 10);
        EXPECT_EQ(tile.x, 10) << c.what;
        EXPECT_EQ(tile.z, 10) << c.what;
        EXPECT_EQ(tile.state, DominoState::OnBoard) << c.what;
        ASSERT_EQ(board.placed.size(), 1u);
        ExpectSpots(board, c.spots, c.what);
        for (const OpenEnd& end : board.openEnds) EXPECT_EQ(end.owner, &tile) << c.what;
    }
}

TEST(BoardLayingTest, NonDoubleSnapsLinksAndReplacesTheUsedHalfsSpots) {
    Board board;
    board.Reset();
    Domino first = MakeTile(2, 5, 0, 0, 0);
    board.PlaceDomino(&first, 10, 10);

    Domino next = MakeTile(5, 6, 0, 0, 0);
    // The held point is about 0.14 from the value-5 spot at (12, 10), and the answer 1 means the
    // first half goes there.
    ASSERT_EQ(board.CanPlace(&next, 12.1f, 10.1f), 1);
    board.PlaceDomino(&next, 12.1f, 10.1f);
    EXPECT_EQ(next.x, 12);
    EXPECT_EQ(next.z, 10);
    // The link used follows the half that touches: the new tile's 5 is its first half, so link1,
    // while the laid tile's 5 is its second half, so link2.
    EXPECT_EQ(next.link1, &first);
    EXPECT_EQ(next.link2, nullptr);
    EXPECT_EQ(first.link2, &next);
    EXPECT_EQ(first.link1, nullptr);
    // All three spots of the used half go, not just the covered one, and the three around the new
    // 6 are added at the back of the list.
    ExpectSpots(board,
                {{9, 10, 2, 0, 0xe},
                 {10, 9, 2, 0, 0xc},
                 {10, 11, 2, 0, 0x6},
                 {14, 10, 6, 1, 0xb},
                 {13, 9, 6, 1, 0x9},
                 {13, 11, 6, 1, 0x3}},
                "after 5-6");
}

TEST(BoardLayingTest, DoubleTakesTwoNeighboursThenClosesAllItsSpots) {
    Board board;
    board.Reset();
    Domino dbl = MakeTile(4, 4, 0, 0, 0);
    board.PlaceDomino(&dbl, 10, 10);

    Domino left = MakeTile(2, 4, 0, 0, 180);
    // At 180 the second half lies one cell towards -x, at (11.9, 10.1), close to the spot at (12,
    // 10). The answer 2 names that half, and snapping it to 12 puts the tile's own x at 13.
    ASSERT_EQ(board.CanPlace(&left, 12.9f, 10.1f), 2);
    board.PlaceDomino(&left, 12.9f, 10.1f);
    EXPECT_EQ(left.x, 13);
    EXPECT_EQ(left.z, 10);
    EXPECT_EQ(left.link2, &dbl);
    // The double's links fill in the order of laying: its first neighbour goes into link1 although
    // it sits at the end with side 1, and the next one goes into link2.
    EXPECT_EQ(dbl.link1, &left);
    EXPECT_EQ(dbl.link2, nullptr);
    ExpectSpots(board,
                {{9, 10, 4, 0, 0xe},
                 {10.5f, 9, 4, 2, 0x8},
                 {10.5f, 11, 4, 3, 0x2},
                 {14, 10, 2, 0, 0xb},
                 {13, 9, 2, 0, 0x9},
                 {13, 11, 2, 0, 0x3}},
                "after 2-4: only the covered spot of the double goes");

    Domino side = MakeTile(4, 5, 0, 0, 90);
    ASSERT_EQ(board.CanPlace(&side, 10.5f, 11), 1);
    board.PlaceDomino(&side, 10.5f, 11);
    EXPECT_EQ(side.link1, &dbl);
    EXPECT_EQ(dbl.link2, &side);
    ExpectSpots(board,
                {{14, 10, 2, 0, 0xb},
                 {13, 9, 2, 0, 0x9},
                 {13, 11, 2, 0, 0x3},
                 {10.5f, 13, 5, 1, 0x7},
                 {9.5f, 12, 5, 1, 0x6},
                 {11.5f, 12, 5, 1, 0x3}},
                "after 4-5: the double's remaining spots go");
}

TEST(BoardLayingTest, DoubleLaidAcrossTakesTheOwnersValueAndCentresOnTheEnd) {
    Board board;
    board.Reset();
    Domino first = MakeTile(3, 5, 0, 0, 0);
    board.PlaceDomino(&first, 10, 10);
    Domino dbl = MakeTile(5, 5, 0, 0, 90);
    // The halves lie at z 9.5 and 10.5, so the middle of the tile is on the spot at (12, 10); 3 is
    // the answer for a double centred this way. The lay below starts from a slightly different
    // point and must snap to the same place.
    ASSERT_EQ(board.CanPlace(&dbl, 12, 9.5f), 3);
    board.PlaceDomino(&dbl, 12.2f, 9.6f);
    EXPECT_EQ(dbl.x, 12);
    EXPECT_EQ(dbl.z, 9.5f);
    EXPECT_EQ(dbl.link1, &first);
    EXPECT_EQ(first.link2, &dbl);
    // The double's side spot back towards 3-5 is covered; the line goes on
    // through the other side spot, and along the double's own axis.
    std::vector<ExpectedSpot> expected = {{9, 10, 3, 0, 0xe},    {10, 9, 3, 0, 0xc},     {10, 11, 3, 0, 0x6},
                                          {12, 8.5f, 5, 0, 0xd}, {12, 11.5f, 5, 1, 0x7}, {13, 10, 5, 2, 0x1}};
    ExpectSpots(board, expected, "after 5-5 across");
}

TEST(BoardLayingTest, CrowdedSpotGoesAtTheNextLay) {
    Board board;
    board.Reset();
    Domino first = MakeTile(1, 2, 0, 0, 0);
    board.PlaceDomino(&first, 10, 10);
    // The spot (11, 11) beside the second half has the tile on one side; a
    // tile laid at (12, 11) takes a second neighbour cell of it without
    // covering it.
    Domino next = MakeTile(2, 3, 0, 0, 90);
    ASSERT_EQ(board.CanPlace(&next, 12, 11), 0) << "the spot's own mask refuses this one";
    // A spot made by hand: side 1, value 2, and only the +z bit, which a tile at 90 needs when its
    // first half is on the spot.
    board.openEnds.push_back(OpenEnd{12, 11, &first, 1, 2, 0x2});
    ASSERT_EQ(board.CanPlace(&next, 12, 11), 1);
    board.PlaceDomino(&next, 12, 11);
    for (const OpenEnd& end : board.openEnds) {
        EXPECT_FALSE(end.x == 11 && end.z == 11) << "spot (11, 11) has two taken neighbours";
    }
    OpenEnd far{40, 40, &first, 0, 1, 0xf};
    EXPECT_EQ(board.CountFreeSides(&far), 4);
    // The cells at (11, 10) and (12, 11) are taken by the two tiles, which leaves (10, 11) and
    // (11, 12) free.
    OpenEnd crowded{11, 11, &first, 0, 1, 0xf};
    EXPECT_EQ(board.CountFreeSides(&crowded), 2);
}

TEST(BoardLayingTest, UnmatchedTileStaysWhereDroppedWithBothHalvesOpen) {
    Board board;
    board.Reset();
    Domino first = MakeTile(1, 2, 0, 0, 0);
    board.PlaceDomino(&first, 10, 10);
    Domino stray = MakeTile(5, 6, 0, 0, 0);
    // PlaceDomino does not refuse a tile that fits no spot. It keeps the raw position and makes no
    // links, so the six spots of each tile add up to twelve.
    board.PlaceDomino(&stray, 20.3f, 4.6f);
    EXPECT_EQ(stray.x, 20.3f);
    EXPECT_EQ(stray.z, 4.6f);
    EXPECT_EQ(stray.link1, nullptr);
    EXPECT_EQ(stray.link2, nullptr);
    EXPECT_EQ(board.openEnds.size(), 12u);
}

// Board sizes are zero and texture ids -1 until they are set; Reset makes the board 32 by 32. Free
// empties the laid tiles only, so ClearLists is the call that also drops the open ends, and a
// second Free in a row has to be accepted.
TEST(BoardLayingTest, LifecycleEmptiesTheLists) {
    Board board;
    EXPECT_EQ(board.width, 0);
    EXPECT_EQ(board.height, 0);
    EXPECT_EQ(board.engine, nullptr);
    EXPECT_EQ(board.select1Texture, -1);
    EXPECT_EQ(board.select2Texture, -1);
    for (int id : board.tileTextures) EXPECT_EQ(id, -1);

    board.Reset();
    EXPECT_EQ(board.width, 32);
    EXPECT_EQ(board.height, 32);
    Domino tile = MakeTile(1, 2);
    board.PlaceDomino(&tile, 3, 3);
    board.Free();
    EXPECT_TRUE(board.placed.empty());
    EXPECT_EQ(board.openEnds.size(), 6u) << "Free leaves the open ends";
    board.Free();
    board.ClearLists();
    EXPECT_TRUE(board.openEnds.empty());
}

}  // namespace
