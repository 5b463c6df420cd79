/*
 * Plays out single moves of a two-player domino round, human as player 0 against computer as
 * player 1, and checks the results, the round's state and the sounds logged. A test lays tiles,
 * deals hands and, where needed, trims the boneyard, then calls BeginRoundPass so that its counts
 * of what can be laid match that arrangement. A pick, lay, draw, pass or computer step follows,
 * and EndRoundPass judges whether the round is over. These rules meet only in the shared
 * RoundState, and each arrangement gets a fresh one, so no case leans on another.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CpuPlayer.h"
#include "RoundFixture.h"
#include "RoundRules.h"

namespace {

// A one-player round in play, arranged by hand.
struct Round {
    RoundState round;
    SoundLog log;

    // Player 0 is human and player 1 the computer, so passing 1 starts on the computer's turn. The
    // game state, current player and first-move flag are set after the reset, so the values a test
    // sees are these. Every tile starts in the boneyard; tests move out the ones they need.
    explicit Round(int current = 0) {
        round.players[0].type = PlayerType::Human;
        round.players[1].type = PlayerType::Computer;
        ResetToBoneyard(round);
        round.state = GameState::Game;
        round.currentPlayer = current;
        round.firstMove = 0;
        log.Attach(round);
    }
};

// On the first move the starting tile is already selected, so picking, drawing and passing all
// return 0 and make no sound. Laying that tile is the one action left, and it clears firstMove and
// hands the turn over.
TEST(RoundRulesTest, HumanFirstMoveLaysOnlyThePreselectedTileAnywhereOnTheBoard) {
    Round r;
    GiveHand(r.round, 0, {{6, 6}, {1, 2}});
    GiveHand(r.round, 1, {{3, 4}});
    r.round.firstMove = 1;
    r.round.startDomino = r.round.selected = FindTile(r.round, 6, 6);
    BeginRoundPass(r.round, 1.0f);
    EXPECT_EQ(PickFromHand(r.round, 1), 0) << "picking is closed during the first move";
    EXPECT_EQ(r.round.selected, r.round.startDomino);
    EXPECT_EQ(DrawAction(r.round), 0);
    EXPECT_EQ(PassAction(r.round), 0);
    EXPECT_TRUE(r.log.sounds.empty());

    // At 270 degrees the second half lies one cell lower in z, here at 27.2, so both halves are on
    // the board.
    r.round.dragAngle = 270.0f;
    ASSERT_EQ(LayPickedTile(r.round, 3.7f, 28.2f), 1);
    EXPECT_EQ(r.round.firstMove, 0);
    // With no open end to snap to, the first tile keeps the pointer's exact position, fraction
    // included. Later tiles take the position of the end they join.
    EXPECT_EQ(r.round.board.placed.front()->x, 3.7f);
    EXPECT_EQ(r.round.board.placed.front()->angle, 270.0f);
    // The 6-6 has left the hand, so only the pips of the 1-2 count: 1 + 2 = 3.
    EXPECT_EQ(r.round.players[0].pipsInHand, 3);
    EXPECT_EQ(r.round.currentPlayer, 1);
    EXPECT_EQ(r.round.selected, nullptr);
    EXPECT_EQ(r.round.cpuresult, CpuResult::None);
    EXPECT_EQ(r.log.sounds, (std::vector<RoundSound>{RoundSound::Laid}));
}

// The point is where the first half goes, and the angle decides where the second lies: x + 1 at 0
// degrees, z - 1 at 270. So a first half at x 30.5 and angle 0 puts the second at 31.5, past the
// last centre at 31, and the tile is refused.
struct FirstTileCase {
    const char* what;
    float x, z, angle;
    bool laid;
};

// The board's cells have their centres from 0 to 31 on each axis.
const FirstTileCase kFirstTiles[] = {
    {"both halves on the board's corner cells", 0.0f, 31.0f, 270.0f, true},
    {"the far corner, the second half on cell 31", 30.0f, 31.0f, 0.0f, true},
    {"the second half past the last cell", 30.5f, 15.0f, 0.0f, false},
    {"the second half before the first cell", 0.0f, 0.5f, 270.0f, false},
    {"the first half before the first cell", -0.2f, 15.0f, 0.0f, false},
    {"far beyond the table", 300.0f, -900.0f, 90.0f, false},
    {"a point the ray never reached", std::nanf(""), 15.0f, 0.0f, false},
};

TEST(RoundRulesTest, TheFirstTileIsLaidOnlyOnTheBoardsCells) {
    for (const FirstTileCase& c : kFirstTiles) {
        SCOPED_TRACE(c.what);
        Round r;
        GiveHand(r.round, 0, {{6, 6}, {1, 2}});
        GiveHand(r.round, 1, {{3, 4}});
        r.round.firstMove = 1;
        r.round.startDomino = r.round.selected = FindTile(r.round, 6, 6);
        r.round.dragAngle = c.angle;
        // Both halves must pass the range check, not just the one under the pointer. The NaN case
        // needs care, since every ordered comparison with NaN is false: a check that only looks
        // for values out of range would let it through.
        EXPECT_EQ(LayPickedTile(r.round, c.x, c.z), c.laid ? 1 : 0);
        EXPECT_EQ(r.round.board.placed.size(), c.laid ? 1u : 0u);
        // A refused first tile leaves firstMove at 1, so the player is still on the first move and
        // can try another spot.
        EXPECT_EQ(r.round.firstMove, c.laid ? 0 : 1);
        EXPECT_EQ(r.round.selected, c.laid ? nullptr : FindTile(r.round, 6, 6)) << "a refused tile stays held";
        EXPECT_EQ(r.log.sounds, (std::vector<RoundSound>{c.laid ? RoundSound::Laid : RoundSound::Refused}));
    }
}

// The index counts positions in the hand, and one outside it must be refused like a tile that
// doesn't match. The values a and b are read only when picked is true.
struct PickCase {
    const char* what;
    int index;
    bool picked;
    int a, b;  // the selected tile when picked
};

// Board: 2-5 at (10, 10). Hand: 5-6, 0-1, 2-3.
const PickCase kPickCases[] = {
    {"a tile matching an end by value", 0, true, 5, 6},
    {"a position before the first names no tile", -1, false, 0, 0},
    {"a tile matching no end", 1, false, 0, 0},
    {"the last tile", 2, true, 2, 3},
    {"past the last tile", 3, false, 0, 0},
};

TEST(RoundRulesTest, PickingSelectsOnlyTilesMatchingAnEnd) {
    for (const PickCase& c : kPickCases) {
        Round r;
        LayOnBoard(r.round, 2, 5, 10, 10, 0);
        GiveHand(r.round, 0, {{5, 6}, {0, 1}, {2, 3}});
        // An earlier selection is put in place so that a failed pick can be seen to clear it.
        // Without it, the null check below would pass even if PickFromHand left the selection
        // alone.
        r.round.selected = FindTile(r.round, 2, 3);
        EXPECT_EQ(PickFromHand(r.round, c.index), c.picked ? 1 : 0) << c.what;
        if (c.picked) {
            EXPECT_EQ(r.round.selected, FindTile(r.round, c.a, c.b)) << c.what;
            EXPECT_EQ(r.log.sounds, (std::vector<RoundSound>{RoundSound::Picked})) << c.what;
        } else {
            EXPECT_EQ(r.round.selected, nullptr) << c.what << ": a failed pick drops the earlier one";
            EXPECT_EQ(r.log.sounds, (std::vector<RoundSound>{RoundSound::Refused})) << c.what;
        }
    }
}

// A refused lay differs from a refused pick: the tile stays selected and the turn stays with the
// player, who can move the pointer and try again without picking afresh.
TEST(RoundRulesTest, RefusedLayKeepsThePick) {
    Round r;
    LayOnBoard(r.round, 2, 5, 10, 10, 0);
    GiveHand(r.round, 0, {{5, 6}});
    ASSERT_EQ(PickFromHand(r.round, 0), 1);
    r.round.dragAngle = 0.0f;
    EXPECT_EQ(LayPickedTile(r.round, 20, 20), 0);
    EXPECT_EQ(r.round.selected, FindTile(r.round, 5, 6));
    EXPECT_EQ(r.round.currentPlayer, 0);
    // The pointer is about 0.22 cells from the end at (12, 10), within its reach, so the tile
    // snaps there and its x becomes exactly 12.
    ASSERT_EQ(LayPickedTile(r.round, 12.2f, 9.9f), 1);
    EXPECT_EQ(FindTile(r.round, 5, 6)->x, 12.0f);
    EXPECT_EQ(r.log.sounds, (std::vector<RoundSound>{RoundSound::Picked, RoundSound::Refused, RoundSound::Laid}));
}

// The expected point is that of the first half, even when the second half joins the row. The 3-5
// at 180 degrees has its 5 on the end at (12, 10), so its 3, the first half, is at (13, 10).
struct PointerOnEndCase {
    const char* what;
    std::pair<int, int> tile;
    float angle;
    bool laid;
    float x, z;  // where the first half is laid
};

// 2-5 at (10, 10), angle 0: the spot straight beyond its 5 is (12, 10) and
// leads on at 0, 90 or 270 degrees. The pointer is on that spot.
const PointerOnEndCase kPointerOnEndCases[] = {
    {"the first half on the end", {5, 6}, 0, true, 12, 10},
    {"the second half on the end", {3, 5}, 180, true, 13, 10},
    {"a double across the end, its middle on it", {5, 5}, 90, true, 12, 9.5f},
    {"held back into the 2-5: refused", {5, 6}, 180, false, 0, 0},
};

TEST(RoundRulesTest, ATileHeldOverAnEndIsLaidWithTheHalfThatFitsOnIt) {
    for (const PointerOnEndCase& c : kPointerOnEndCases) {
        Round r;
        LayOnBoard(r.round, 2, 5, 10, 10, 0);
        GiveHand(r.round, 0, {c.tile, {0, 0}});
        GiveHand(r.round, 1, {{1, 1}});
        Domino* tile = FindTile(r.round, c.tile.first, c.tile.second);
        // The tile is selected directly rather than through PickFromHand, so the result depends on
        // the placement alone.
        r.round.selected = tile;
        r.round.dragAngle = c.angle;
        BeginRoundPass(r.round, 1.0f);
        // The pointer is slightly off the end on both axes, and the exact comparisons below show
        // that none of that offset is carried into the laid tile.
        ASSERT_EQ(LayPickedTile(r.round, 12.1f, 9.9f), c.laid ? 1 : 0) << c.what;
        if (!c.laid) {
            EXPECT_EQ(r.round.selected, tile) << c.what;
            continue;
        }
        EXPECT_EQ(r.round.board.placed.back(), tile) << c.what;
        EXPECT_EQ(tile->x, c.x) << c.what;
        EXPECT_EQ(tile->z, c.z) << c.what;
        EXPECT_EQ(tile->angle, c.angle) << c.what;
    }
}

// The pointer chooses an open end only within the board's match radius (0.35
// cells): a wider reach would lay a tile held beside the end onto it.
TEST(RoundRulesTest, ATileHeldJustOutsideAnEndsMatchRadiusIsNotLaidOnIt) {
    struct Reach {
        float offset;  // the pointer's distance from the end, across the tile
        bool laid;
    };
    // The values 0.34 and 0.36 sit close on either side of the 0.35 radius, so a small change to
    // it in either direction fails a case. The offset runs along z while the tile lies along x.
    const Reach kReaches[] = {{0.0f, true}, {0.34f, true}, {0.36f, false}, {0.6f, false}};
    for (const Reach& c : kReaches) {
        Round r;
        LayOnBoard(r.round, 2, 5, 10, 10, 0);
        GiveHand(r.round, 0, {{5, 6}, {0, 0}});
        GiveHand(r.round, 1, {{1, 1}});
        Domino* tile = FindTile(r.round, 5, 6);
        r.round.selected = tile;
        r.round.dragAngle = 0;
        BeginRoundPass(r.round, 1.0f);
        EXPECT_EQ(LayPickedTile(r.round, 12.0f, 10.0f + c.offset), c.laid ? 1 : 0)
            << "pointer " << c.offset << " cells beside the end at (12, 10)";
    }
}
// A turn from 270 must wrap to exactly 0, not 360, since the angle is compared for equality.
TEST(RoundRulesTest, HeldAngleTurnsByQuarters) {
    Round r;
    r.round.dragAngle = 180.0f;
    TurnDragAngle(r.round);
    EXPECT_EQ(r.round.dragAngle, 270.0f);
    TurnDragAngle(r.round);
    EXPECT_EQ(r.round.dragAngle, 0.0f);
}

TEST(RoundRulesTest, HumanActionsWaitForAHumanTurn) {
    Round r(1);
    LayOnBoard(r.round, 0, 0, 10, 10, 0);
    GiveHand(r.round, 1, {{1, 1}});
    GiveHand(r.round, 0, {{0, 3}});
    // The computer can lay nothing, so draw and pass would be open to it.
    BeginRoundPass(r.round, 1.0f);
    // A tile is selected so that LayPickedTile has something to refuse; otherwise its 0 could come
    // just from nothing being held.
    r.round.selected = FindTile(r.round, 1, 1);
    EXPECT_EQ(DrawPassOpen(r.round), 0);
    EXPECT_EQ(PassAction(r.round), 0) << "a pass key during the computer's delay";
    EXPECT_EQ(DrawAction(r.round), 0);
    EXPECT_EQ(PickFromHand(r.round, 0), 0);
    EXPECT_EQ(LayPickedTile(r.round, 11, 10), 0);
    EXPECT_EQ(r.round.currentPlayer, 1);
    EXPECT_EQ(r.round.players[1].hand.size(), 1u);
    // Of the 28 tiles in a double-six set, one is on the board and one in each hand, so 25 show
    // that nothing was drawn.
    EXPECT_EQ(r.round.boneyard.size(), 25u);
    EXPECT_TRUE(r.log.sounds.empty());
}

TEST(RoundRulesTest, PassDuringTheComputersFirstMoveIsIgnored) {
    Round r(1);
    GiveHand(r.round, 1, {{6, 6}});
    GiveHand(r.round, 0, {{0, 3}});
    r.round.firstMove = 1;
    r.round.startDomino = FindTile(r.round, 6, 6);
    BeginRoundPass(r.round, 1.0f);
    // The computer's move takes two steps here. This one makes the decision and clears firstMove,
    // which opens a gap where the flag no longer holds back a human pass; the turn check has to do
    // it.
    CpuTurnStep(r.round);
    ASSERT_EQ(r.round.firstMove, 0) << "decided, still waiting";
    EXPECT_EQ(PassAction(r.round), 0);
    EXPECT_EQ(r.round.currentPlayer, 1);
    // A step this long uses up the computer's wait at once, so the next call lays the tile.
    r.round.frameStep = 100.0f;
    CpuTurnStep(r.round);
    EXPECT_EQ(r.round.board.placed.size(), 1u);
    // A double lying alone can be joined on all four sides.
    EXPECT_EQ(r.round.board.openEnds.size(), 4u);
}

TEST(RoundRulesTest, DrawAndPassOpenWhenNoPlacementFitsThoughValuesMatch) {
    Round r;
    LayOnBoard(r.round, 2, 5, 10, 10, 0);
    GiveHand(r.round, 0, {{5, 6}});
    GiveHand(r.round, 1, {{1, 1}});
    // Tiles sitting on every value-5 spot (left without re-pruning) leave the
    // 5-6 a value match that fits nowhere.
    Domino blockers[3];
    // These are the spots straight beyond the 5 and on either side of it. Adding the blockers to
    // the placed list directly leaves the open ends as they were, so the value still matches where
    // no tile fits.
    const float spots[3][2] = {{12, 10}, {11, 9}, {11, 11}};
    for (int i = 0; i < 3; ++i) {
        blockers[i].a = blockers[i].b = 0;
        blockers[i].x = spots[i][0];
        blockers[i].z = spots[i][1];
        r.round.board.placed.push_back(&blockers[i]);
    }
    BeginRoundPass(r.round, 1.0f);
    // The two results differ on purpose: playableCount goes by value and finds the 5-6 at three
    // spots, while canLay also asks whether the tile fits. Drawing and passing must follow canLay,
    // or the player would be stuck here with no move at all.
    EXPECT_EQ(r.round.playableCount[0], 3);
    EXPECT_EQ(r.round.canLay[0], 0);
    EXPECT_EQ(DrawPassOpen(r.round), 1);
    const size_t boneyard = r.round.boneyard.size();
    EXPECT_EQ(DrawAction(r.round), 1);
    EXPECT_EQ(r.round.boneyard.size(), boneyard - 1);
    EXPECT_EQ(PassAction(r.round), 1);
    EXPECT_EQ(r.round.currentPlayer, 1);
    EXPECT_EQ(r.log.sounds, (std::vector<RoundSound>{RoundSound::Drawn, RoundSound::Passed}));
}

// Ten tiles is the limit of a hand, so a further draw is refused with a sound. With an empty
// boneyard the draw returns 1 and logs Drawn, but the hand and its pips stay the same.
TEST(RoundRulesTest, DrawRefusedWithAFullHandAndSilentWithAnEmptyBoneyard) {
    Round r;
    LayOnBoard(r.round, 0, 0, 10, 10, 0);
    GiveHand(r.round, 0, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 2}, {2, 3}, {2, 4}, {2, 5}});
    BeginRoundPass(r.round, 1.0f);
    EXPECT_EQ(DrawAction(r.round), 0);
    EXPECT_EQ(r.round.players[0].hand.size(), 10u);

    Round empty;
    LayOnBoard(empty.round, 0, 0, 10, 10, 0);
    GiveHand(empty.round, 0, {{1, 1}});
    empty.round.boneyard.clear();
    BeginRoundPass(empty.round, 1.0f);
    EXPECT_EQ(DrawAction(empty.round), 1);
    EXPECT_EQ(empty.round.players[0].hand.size(), 1u);
    EXPECT_EQ(empty.round.players[0].pipsInHand, 2);

    EXPECT_EQ(r.log.sounds, (std::vector<RoundSound>{RoundSound::Refused}));
    EXPECT_EQ(empty.log.sounds, (std::vector<RoundSound>{RoundSound::Drawn}));
}

// Only the loser is dealt a tile, so the winner's hand is empty. The round starts with player 0
// current, so the second time through shows that EndRoundPass itself moves currentPlayer to the
// winner.
TEST(RoundRulesTest, EmptiedHandEndsTheRound) {
    for (int winner = 0; winner < 2; ++winner) {
        Round r;
        LayOnBoard(r.round, 0, 0, 10, 10, 0);
        GiveHand(r.round, 1 - winner, {{3, 3}});
        EXPECT_EQ(EndRoundPass(r.round), 1);
        EXPECT_EQ(r.round.state, GameState::EndRound);
        EXPECT_EQ(r.round.currentPlayer, winner);
        EXPECT_EQ(r.round.roundBlocked, 0);
        RoundSound sound = winner == 0 ? RoundSound::WonByPlayer0 : RoundSound::WonByPlayer1;
        EXPECT_EQ(r.log.sounds, (std::vector<RoundSound>{sound}));
    }
}

// The field ended is both the expected return value and the expected roundBlocked. The winner is
// compared with currentPlayer: -1 stands for a draw, and in the cases that don't end it is 0, the
// player whose turn it already was.
struct BlockCase {
    const char* what;
    std::vector<std::pair<int, int>> hand0;
    std::vector<std::pair<int, int>> hand1;
    bool turnChanged;
    bool boneyardEmpty;
    int ended;
    int winner;
    std::vector<RoundSound> sounds;
};

// A full hand that cannot play on the 0-0.
const std::vector<std::pair<int, int>> kTenWithoutZero = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5},
                                                          {1, 6}, {2, 3}, {2, 4}, {2, 5}, {2, 6}};

// Board: 0-0 alone; no hand holds a 0.
const BlockCase kBlockCases[] = {
    {"fewer pips for player 0", {{1, 1}}, {{2, 2}}, true, true, 1, 0, {RoundSound::WonByPlayer0}},
    {"fewer pips for player 1", {{3, 3}}, {{1, 2}}, true, true, 1, 1, {RoundSound::WonByPlayer1}},
    {"equal pips: a draw, no sound", {{1, 3}}, {{2, 2}}, true, true, 1, -1, {}},
    {"not blocked before the turn changes", {{1, 1}}, {{2, 2}}, false, true, 0, 0, {}},
    {"not blocked with tiles to draw", {{1, 1}}, {{2, 2}}, true, false, 0, 0, {}},
    {"not blocked while one can play", {{1, 1}}, {{0, 2}}, true, true, 0, 0, {}},
    // Ten tiles in one hand only: the other may still draw.
    {"not blocked while player 1 may draw", kTenWithoutZero, {{2, 2}}, true, false, 0, 0, {}},
    {"not blocked while player 0 may draw", {{2, 2}}, kTenWithoutZero, true, false, 0, 0, {}},
};

TEST(RoundRulesTest, BlockedRoundIsDecidedOnPips) {
    for (const BlockCase& c : kBlockCases) {
        Round r;
        LayOnBoard(r.round, 0, 0, 10, 10, 0);
        for (const auto& t : c.hand0) GiveHand(r.round, 0, {t});
        for (const auto& t : c.hand1) GiveHand(r.round, 1, {t});
        if (c.boneyardEmpty) r.round.boneyard.clear();
        // This must follow the dealing and the emptying of the boneyard, as the block is judged on
        // what either player can lay or draw.
        BeginRoundPass(r.round, 1.0f);
        // Set after BeginRoundPass, so that EndRoundPass sees the case's own value.
        r.round.turnChanged = c.turnChanged;
        EXPECT_EQ(EndRoundPass(r.round), c.ended) << c.what;
        EXPECT_EQ(r.round.currentPlayer, c.winner) << c.what;
        EXPECT_EQ(r.round.roundBlocked, c.ended) << c.what;
        EXPECT_EQ(r.log.sounds, c.sounds) << c.what;
    }
}

// Seven tiles remain, 28 less the 0-0 and two hands of ten, and six of them would fit the 0-0.
// Neither player may take one, though, so the round is blocked. Player 0 wins with 49 pips against
// 86.
TEST(RoundRulesTest, TwoFullHandsBlockWithTilesLeftToDraw) {
    Round r;
    LayOnBoard(r.round, 0, 0, 10, 10, 0);
    GiveHand(r.round, 0, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 2}, {2, 3}, {2, 4}, {2, 5}});
    GiveHand(r.round, 1, {{2, 6}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {4, 4}, {4, 5}, {4, 6}, {5, 5}, {5, 6}});
    ASSERT_FALSE(r.round.boneyard.empty());
    BeginRoundPass(r.round, 1.0f);
    r.round.turnChanged = 1;
    EXPECT_EQ(EndRoundPass(r.round), 1);
    EXPECT_EQ(r.round.currentPlayer, 0);
}

// Both hands hold 4 pips, so the round is drawn and currentPlayer becomes -1. Using that as an
// index would read before the first player, so each rule has to check it first.
TEST(RoundRulesTest, NoPlayerToIndexAfterADrawnRound) {
    Round r;
    LayOnBoard(r.round, 0, 0, 10, 10, 0);
    GiveHand(r.round, 0, {{1, 3}});
    GiveHand(r.round, 1, {{2, 2}});
    r.round.boneyard.clear();
    BeginRoundPass(r.round, 1.0f);
    r.round.turnChanged = 1;
    ASSERT_EQ(EndRoundPass(r.round), 1);
    ASSERT_EQ(r.round.currentPlayer, -1);
    // With a tile still held, the lay below can't be refused merely for lack of a selection.
    r.round.selected = FindTile(r.round, 1, 3);

    // Every rule the update or the screens may still call leaves the round as
    // it is and touches no player through the index.
    BeginRoundPass(r.round, 1.0f);
    EXPECT_EQ(DrawPassOpen(r.round), 0);
    EXPECT_EQ(PickFromHand(r.round, 0), 0);
    EXPECT_EQ(LayPickedTile(r.round, 10, 11), 0);
    EXPECT_EQ(DrawAction(r.round), 0);
    EXPECT_EQ(PassAction(r.round), 0);
    CpuTurnStep(r.round);
    // Cleared so that CpuPlay starts undecided and meets the index of -1 itself; it must answer
    // Pass.
    r.round.cpuDecided = 0;
    EXPECT_EQ(CpuPlay(r.round), CpuResult::Pass);
    EXPECT_EQ(r.round.currentPlayer, -1);
    EXPECT_EQ(r.round.players[0].hand.size(), 1u);
    EXPECT_EQ(r.round.players[1].hand.size(), 1u);
}

}  // namespace

// The point is again the first half's. At 270 degrees it is (9, 13) with the second half at (9,
// 12), which puts the double's middle at (9, 12.5), on the end.
struct HeldDoubleCase {
    float angle;
    float x, z;  // where the double's first half is laid
};

// The 1-1 on the open 1 at (9, 12.5), the left end of a row on half cells:
// along the row, or across it with its middle on the end.
const HeldDoubleCase kHeldDoubleCases[] = {
    {0, 8, 12.5f},
    {90, 9, 12},
    {180, 9, 12.5f},
    {270, 9, 13},
};

// A double held a little off the end's centre, towards the row, still lies on
// the end: the board would otherwise take its middle there and lay it into
// the row's last tile, refusing the double along the row at every point
// between.
TEST(RoundRulesTest, ADoubleHeldNearAnEndOnHalfCellsIsLaidOnItAtEachAngle) {
    // The farthest offsets are 0.25 cells from the end, (0.2, 0.15) included, so all of them are
    // within the match radius of 0.35.
    const float kOffsets[][2] = {{0.0f, 0.0f}, {0.25f, 0.0f}, {0.2f, 0.15f}, {-0.25f, 0.0f}, {0.0f, -0.25f}};
    for (const HeldDoubleCase& c : kHeldDoubleCases) {
        for (const auto& offset : kOffsets) {
            Round r;
            // A 3-4 with the 4-4 across its 4; from the double's end a 4-6
            // and a 1-6 turning left, which leave the row on half cells.
            LayOnBoard(r.round, 3, 4, 10, 10, 0);
            LayOnBoard(r.round, 4, 4, 12, 9.5f, 90);
            LayOnBoard(r.round, 4, 6, 12, 11.5f, 90);
            // The half cells come from the 4-4: centred on z 10, its halves lie at 9.5 and 10.5.
            // The 4-6 then covers 11.5 and 12.5, and this tile runs along z 12.5 with its 1 at x
            // 10, leaving the open end at x 9.
            LayOnBoard(r.round, 1, 6, 10, 12.5f, 0);
            GiveHand(r.round, 0, {{1, 1}, {2, 2}});
            GiveHand(r.round, 1, {{0, 0}});
            const auto& ends = r.round.board.openEnds;
            // Checks the arrangement before the move, so that a row built differently fails here
            // and not as a wrong placement. Comparing floats exactly works because halves have an
            // exact binary form.
            ASSERT_TRUE(std::any_of(ends.begin(), ends.end(), [](const OpenEnd& e) {
                return e.x == 9.0f && e.z == 12.5f && e.value == 1;
            })) << "the row's left end is open";
            Domino* tile = FindTile(r.round, 1, 1);
            r.round.selected = tile;
            r.round.dragAngle = c.angle;
            BeginRoundPass(r.round, 1.0f);
            ASSERT_EQ(LayPickedTile(r.round, 9.0f + offset[0], 12.5f + offset[1]), 1)
                << "angle " << c.angle << ", pointer off the end by " << offset[0] << ", " << offset[1];
            // The position depends on the angle alone: every offset must give the same exact
            // point.
            EXPECT_EQ(tile->x, c.x) << "angle " << c.angle;
            EXPECT_EQ(tile->z, c.z) << "angle " << c.angle;
        }
    }
}
