#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "CpuPlayer.h"
#include "RoundFixture.h"
#include "RoundRules.h"
#include "TileFactory.h"

namespace {

// A one-player round with the computer (player 1) to play, after the first
// move, with the given tiles laid as first moves would lay them.
struct ComputerTurn {
    RoundState round;
    SoundLog log;

    ComputerTurn() {
        round.players[0].type = PlayerType::Human;
        round.players[1].type = PlayerType::Computer;
        ResetToBoneyard(round);
        round.state = GameState::Game;
        round.currentPlayer = 1;
        round.firstMove = 0;
        log.Attach(round);
    }
};

TEST(CpuPlayerTest, FirstMoveLaysTheStartTileAtTheCentreUntested) {
    std::set<float> angles;
    for (int seed = 1; seed <= 40; ++seed) {
        ComputerTurn t;
        t.round.random.Seed(seed);
        GiveHand(t.round, 1, {{6, 6}, {1, 2}});
        t.round.startDomino = FindTile(t.round, 6, 6);
        t.round.firstMove = 1;
        ASSERT_EQ(CpuPlay(t.round), CpuResult::Place);
        EXPECT_EQ(t.round.firstMove, 0) << "the first move is taken as soon as it is decided";
        EXPECT_EQ(t.round.cpuDecided, 1);
        EXPECT_EQ(t.round.cpuDelay, 10.0f);
        EXPECT_EQ(t.round.cpuMove.domino, t.round.startDomino);
        EXPECT_EQ(t.round.cpuMove.x, 15.0f);
        EXPECT_EQ(t.round.cpuMove.z, 15.0f);
        angles.insert(t.round.cpuMove.angle);
    }
    EXPECT_EQ(angles, (std::set<float>{0.0f, 90.0f, 180.0f, 270.0f}));
}

struct ChoiceCase {
    const char* what;
    std::vector<std::pair<int, int>> hand;
    std::pair<int, int> chosen;
    float x, z, angle;
    int score;
};

// The board holds 2-5 at (10, 10), angle 0: value 2 open at (9, 10), 5 at (12, 10).
const ChoiceCase kChoiceCases[] = {
    {"equal scores: the earlier hand tile", {{5, 6}, {2, 3}}, {5, 6}, 12, 10, 0, 1},
    {"equal scores, the other order", {{2, 3}, {5, 6}}, {2, 3}, 9, 10, 180, 1},
    {"the value the hand holds most", {{5, 6}, {2, 3}, {3, 4}}, {2, 3}, 9, 10, 180, 2},
    {"the score counts the tile itself", {{0, 5}}, {0, 5}, 13, 10, 180, 1},
    {"a double centred on the end across the line", {{5, 5}}, {5, 5}, 12, 9.5f, 90, 1},
};

TEST(CpuPlayerTest, ChoosesTheBestScoreFirstFound) {
    for (const ChoiceCase& c : kChoiceCases) {
        ComputerTurn t;
        LayOnBoard(t.round, 2, 5, 10, 10, 0);
        for (const auto& tile : c.hand) GiveHand(t.round, 1, {tile});
        ASSERT_EQ(CpuPlay(t.round), CpuResult::Place) << c.what;
        const CpuMove& move = t.round.cpuMove;
        EXPECT_EQ(move.domino, FindTile(t.round, c.chosen.first, c.chosen.second)) << c.what;
        EXPECT_EQ(move.x, c.x) << c.what;
        EXPECT_EQ(move.z, c.z) << c.what;
        EXPECT_EQ(move.angle, c.angle) << c.what;
        EXPECT_EQ(move.score, c.score) << c.what;
    }
}

TEST(CpuPlayerTest, TurnsTheThirdTileOfAStraightRow) {
    ComputerTurn t;
    LayOnBoard(t.round, 1, 2, 10, 10, 0);
    LayOnBoard(t.round, 2, 3, 12, 10, 0);
    GiveHand(t.round, 1, {{3, 4}});
    ASSERT_EQ(CpuPlay(t.round), CpuResult::Place);
    EXPECT_EQ(t.round.cpuMove.x, 14.0f);
    EXPECT_EQ(t.round.cpuMove.z, 10.0f);
    EXPECT_EQ(t.round.cpuMove.angle, 90.0f);
}

struct DoubleEndCase {
    const char* what;
    std::pair<int, int> tile;
    float x, z, angle;
};

// 4-4 laid at (10, 10), angle 0: its first spot is (9, 10). A tile that is not
// a double lays its matching half on the double's end, leading straight out of
// the double along its length.
const DoubleEndCase kDoubleEndCases[] = {
    {"first half on the double's end", {4, 6}, 9, 10, 180},
    {"second half on the double's end", {3, 4}, 8, 10, 0},
};

TEST(CpuPlayerTest, LaysAMatchingHalfOnADoublesEnd) {
    for (const DoubleEndCase& c : kDoubleEndCases) {
        ComputerTurn t;
        Domino* dbl = LayOnBoard(t.round, 4, 4, 10, 10, 0);
        GiveHand(t.round, 1, {c.tile});
        GiveHand(t.round, 0, {{0, 0}, {1, 1}});
        t.round.cpuresult = CpuPlay(t.round);
        ASSERT_EQ(t.round.cpuresult, CpuResult::Place) << c.what;
        EXPECT_EQ(t.round.cpuMove.x, c.x) << c.what;
        EXPECT_EQ(t.round.cpuMove.z, c.z) << c.what;
        EXPECT_EQ(t.round.cpuMove.angle, c.angle) << c.what;
        t.round.cpuDelay = 0.1f;
        t.round.frameStep = 1.0f;
        CpuTurnStep(t.round);
        Domino* laid = FindTile(t.round, c.tile.first, c.tile.second);
        EXPECT_EQ(dbl->link1, laid) << c.what;
        EXPECT_TRUE(laid->link1 == dbl || laid->link2 == dbl) << c.what;
    }
}

struct LineCase {
    const char* what;
    float chainAngle;          // the 2-5's angle; the 5-5 lies across its 5 end
    std::pair<int, int> tile;  // the computer's only tile
    bool blockStraightOn;      // a tile lies beyond the double, in line
    float x, z, angle;
};

// 2-5 at (10, 10) with the 5-5 laid across the spot beyond its 5, as the
// computer lays a double. A staircase would put the next tile parallel to the
// 2-5 beside the double's end; the line carries on straight through the
// double instead, and where that is blocked the tile leads straight out of
// the double's end.
const LineCase kLineCases[] = {
    {"second half on the spot beyond the double", 0, {3, 5}, false, 14, 10, 180},
    {"first half on the spot beyond the double", 0, {5, 6}, false, 13, 10, 0},
    {"a vertical line carries on too", 90, {3, 5}, false, 10, 14, 270},
    {"blocked beyond: out of the double's end", 0, {5, 6}, true, 12, 8.5f, 270},
    {"blocked beyond, second half on the end", 0, {3, 5}, true, 12, 7.5f, 90},
};

TEST(CpuPlayerTest, CarriesTheLineOnThroughADoubleRatherThanStepAside) {
    for (const LineCase& c : kLineCases) {
        ComputerTurn t;
        LayOnBoard(t.round, 2, 5, 10, 10, c.chainAngle);
        if (c.chainAngle == 0.0f) {
            LayOnBoard(t.round, 5, 5, 12, 9.5f, 90);
        } else {
            LayOnBoard(t.round, 5, 5, 10.5f, 12, 180);
        }
        Domino blocker = MakeTile(0, 0, 15, 10, 0);
        if (c.blockStraightOn) t.round.board.placed.push_back(&blocker);
        GiveHand(t.round, 1, {c.tile});
        GiveHand(t.round, 0, {{0, 1}});
        ASSERT_EQ(CpuPlay(t.round), CpuResult::Place) << c.what;
        EXPECT_EQ(t.round.cpuMove.x, c.x) << c.what;
        EXPECT_EQ(t.round.cpuMove.z, c.z) << c.what;
        EXPECT_EQ(t.round.cpuMove.angle, c.angle) << c.what;
    }
}

TEST(CpuPlayerTest, PlaysWhatTheBoardAcceptsWhenTheAimMissesIt) {
    ComputerTurn t;
    Domino* first = LayOnBoard(t.round, 2, 5, 10, 10, 0);
    // Only the straight spot beyond the 5 is left, and a tile lies so that a
    // double centred across it would overlap: only the double in line fits.
    t.round.board.openEnds.assign({OpenEnd{12, 10, first, 1, 5, 0xb}});
    Domino blocker = MakeTile(0, 0, 12.0f, 11.3f);
    t.round.board.placed.push_back(&blocker);
    GiveHand(t.round, 1, {{5, 5}});
    GiveHand(t.round, 0, {{0, 1}});
    ASSERT_EQ(CpuPlay(t.round), CpuResult::Place);
    EXPECT_EQ(t.round.cpuMove.domino, FindTile(t.round, 5, 5));
    EXPECT_EQ(t.round.cpuMove.x, 12.0f);
    EXPECT_EQ(t.round.cpuMove.z, 10.0f);
    EXPECT_EQ(t.round.cpuMove.angle, 0.0f);
}

struct DrawRuleCase {
    const char* what;
    int computerTiles;
    int humanTiles;
    int drawsThisTurn;
    bool boneyardEmpty;
    CpuResult result;
};

const DrawRuleCase kDrawRuleCases[] = {
    {"9 against 8, tiles left, no draw yet", 9, 8, 0, false, CpuResult::Draw},
    {"9 is not fewer than 7 + 2", 9, 7, 0, false, CpuResult::Pass},
    {"a full hand of 10", 10, 10, 0, false, CpuResult::Pass},
    {"one draw this turn", 5, 5, 1, false, CpuResult::Draw},
    {"two draws this turn", 5, 5, 2, false, CpuResult::Pass},
    {"an empty boneyard", 5, 5, 0, true, CpuResult::Pass},
};

TEST(CpuPlayerTest, DrawsOrPassesWithoutAPlacement) {
    for (const DrawRuleCase& c : kDrawRuleCases) {
        ComputerTurn t;
        LayOnBoard(t.round, 0, 0, 10, 10, 0);
        // Only tiles without a 0 go to the hands: nothing fits the 0 ends.
        std::vector<Domino*> blanks;
        for (Domino& d : t.round.dominoes) {
            if (d.a != 0 && d.b != 0) blanks.push_back(&d);
        }
        size_t next = 0;
        for (int i = 0; i < c.computerTiles; ++i, ++next) GiveHand(t.round, 1, {{blanks[next]->a, blanks[next]->b}});
        for (int i = 0; i < c.humanTiles; ++i, ++next) GiveHand(t.round, 0, {{blanks[next]->a, blanks[next]->b}});
        if (c.boneyardEmpty) t.round.boneyard.clear();
        t.round.cpuDraws = c.drawsThisTurn;
        EXPECT_EQ(CpuPlay(t.round), c.result) << c.what;
        EXPECT_EQ(t.round.playableCount[1], 0) << c.what;
    }
}

TEST(CpuPlayerTest, TurnStepWaitsFiftyStepUnitsThenLays) {
    ComputerTurn t;
    LayOnBoard(t.round, 2, 5, 10, 10, 0);
    GiveHand(t.round, 1, {{5, 6}, {1, 1}});
    GiveHand(t.round, 0, {{0, 0}});
    const int pipsBefore = t.round.players[1].pipsInHand;
    int passes = 0;
    while (t.round.currentPlayer == 1 && passes < 1000) {
        BeginRoundPass(t.round, 1.0f);
        CpuTurnStep(t.round);
        ++passes;
    }
    // 10 units at 0.2 per unit of a 1.0 step: fifty passes, but each result is
    // stored back in single precision and fifty of them leave a few millionths,
    // so the decision is carried out in the pass after.
    EXPECT_EQ(passes, 51);
    EXPECT_EQ(t.round.turnChanged, 1);
    EXPECT_EQ(t.round.cpuDecided, 1) << "stays decided until the human's turn change";
    EXPECT_EQ(t.round.cpuDelay, 0.0f);
    EXPECT_EQ(t.round.players[1].hand.size(), 1u);
    EXPECT_EQ(t.round.players[1].pipsInHand, pipsBefore - 11);
    EXPECT_EQ(t.round.board.placed.size(), 2u);
    EXPECT_EQ(t.log.sounds, (std::vector<RoundSound>{RoundSound::Laid}));
}

TEST(CpuPlayerTest, DrawIsCarriedOutAndDecidedAgain) {
    ComputerTurn t;
    LayOnBoard(t.round, 0, 0, 10, 10, 0);
    GiveHand(t.round, 1, {{1, 1}, {2, 2}});
    GiveHand(t.round, 0, {{3, 3}, {4, 4}, {5, 5}});
    // The boneyard's first tile is the one with a 0 half.
    Domino* zero = FindTile(t.round, 0, 4);
    t.round.boneyard.remove(zero);
    t.round.boneyard.push_front(zero);
    t.round.frameStep = 50.0f;
    CpuTurnStep(t.round);
    EXPECT_EQ(t.log.sounds, (std::vector<RoundSound>{RoundSound::Drawn}));
    EXPECT_EQ(t.round.players[1].hand.back(), zero);
    EXPECT_EQ(t.round.cpuDraws, 1);
    EXPECT_EQ(t.round.cpuresult, CpuResult::Place) << "the drawn tile fits";
    EXPECT_EQ(t.round.cpuDelay, 10.0f);
    EXPECT_EQ(t.round.currentPlayer, 1);
    CpuTurnStep(t.round);
    EXPECT_EQ(t.round.currentPlayer, 0);
    EXPECT_EQ(t.round.board.placed.back(), zero);
}

TEST(CpuPlayerTest, PassHandsTheTurnOver) {
    ComputerTurn t;
    LayOnBoard(t.round, 0, 0, 10, 10, 0);
    GiveHand(t.round, 1, {{1, 1}});
    GiveHand(t.round, 0, {{3, 3}});
    t.round.boneyard.clear();
    t.round.frameStep = 50.0f;
    CpuTurnStep(t.round);
    EXPECT_EQ(t.round.currentPlayer, 0);
    EXPECT_EQ(t.round.turnChanged, 1);
    EXPECT_EQ(t.log.sounds, (std::vector<RoundSound>{RoundSound::Passed}));
}

}  // namespace
