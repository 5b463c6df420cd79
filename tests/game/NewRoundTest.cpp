/*
 * Checks who opens a round and what a new round resets. Hand-made deals pin the choice of starting
 * player and tile case by case. Then one round is dealt again for 2000 seeds, and the starter is
 * compared with the one a second statement of the rule finds in the dealt hands, so a change to
 * the opening rule has to be made in both places.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "RoundFixture.h"
#include "RoundRules.h"

namespace {

using Tiles = std::vector<std::pair<int, int>>;

struct StarterCase {
    const char* what;
    Tiles hand0;
    Tiles hand1;
    int player;
    std::pair<int, int> tile;
};

const StarterCase kStarterCases[] = {
    {"player 1's 6-6 beats anything player 0 holds", {{5, 5}, {4, 6}}, {{6, 6}, {0, 1}}, 1, {6, 6}},
    {"player 0's 5-5 beats player 1's 3-3", {{0, 1}, {5, 5}}, {{3, 3}, {4, 6}}, 0, {5, 5}},
    {"1-1 is a starting double", {{1, 1}, {5, 6}}, {{0, 2}}, 0, {1, 1}},
    {"0-0 is never a starting double", {{0, 0}, {1, 2}}, {{2, 4}, {0, 3}}, 1, {2, 4}},
    {"equal sums: 2-6 keeps the start against 3-5", {{2, 6}, {0, 1}}, {{3, 5}}, 0, {2, 6}},
    {"equal sums: 2-6 takes the start from 3-5", {{3, 5}, {0, 1}}, {{2, 6}}, 1, {2, 6}},
    {"the earlier of two equal tiles in one hand", {{1, 4}, {2, 6}, {3, 5}}, {{0, 2}}, 0, {2, 6}},
    {"the heaviest tile wins outright", {{1, 2}}, {{0, 4}, {3, 4}}, 1, {3, 4}},
};

TEST(NewRoundTest, StartingPlayerForEachKindOfDeal) {
    for (const StarterCase& c : kStarterCases) {
        RoundState round;
        ResetToBoneyard(round);
        for (const auto& t : c.hand0) GiveHand(round, 0, {t});
        for (const auto& t : c.hand1) GiveHand(round, 1, {t});
        ChooseStartingPlayer(round);
        EXPECT_EQ(round.currentPlayer, c.player) << c.what;
        // Stops before the null pointer would be read below.
        ASSERT_NE(round.startDomino, nullptr) << c.what;
        EXPECT_EQ(round.startDomino->a, c.tile.first) << c.what;
        EXPECT_EQ(round.startDomino->b, c.tile.second) << c.what;
    }
}

// The opening rule stated another way: the highest double above 0-0 in
// either hand, else the greatest (pips, top value) with player 0 first.
std::pair<int, const Domino*> ExpectedStarter(const RoundState& round) {
    const Domino* bestDouble = nullptr;
    int doubleOwner = -1;
    const Domino* best = nullptr;
    int bestOwner = -1;
    for (int p = 0; p < 2; ++p) {
        for (const Domino* t : round.players[p].hand) {
            // Doubles are tracked apart from weight, and 0-0 is left out here, though it still
            // competes by its pips below.
            if (t->a == t->b && t->a > 0 && (!bestDouble || t->a > bestDouble->a)) {
                bestDouble = t;
                doubleOwner = p;
            }
            // Pairs compare by sum first and then by b: 2-6 gives (8, 6) and beats 3-5 with (8,
            // 5). Sum and b together fix a, so two different tiles of the set cannot tie.
            auto key = [](const Domino* d) { return std::make_pair(d->a + d->b, d->b); };
            if (!best || key(t) > key(best)) {
                best = t;
                bestOwner = p;
            }
        }
    }
    // A double wins however light it is: 1-1 with 2 pips opens ahead of 5-6 with 11.
    if (bestDouble) return {doubleOwner, bestDouble};
    return {bestOwner, best};
}

TEST(NewRoundTest, DealsAFreshRoundForManySeeds) {
    // The same round serves for all the seeds, so from the second pass on NewRound also has to
    // take back the hands dealt before. The player types are set only once and must survive it.
    RoundState round;
    round.players[0].type = PlayerType::Human;
    round.players[1].type = PlayerType::Computer;
    int computerStarts = 0;
    for (int seed = 1; seed <= 2000; ++seed) {
        round.random.Seed(seed);
        // Leave traces of an earlier round that the new one must clear.
        round.dominoes[3].link1 = &round.dominoes[4];
        round.board.openEnds.push_back(OpenEnd{1, 1, &round.dominoes[0], 0, 1, 0xf});
        round.board.placed.push_back(&round.dominoes[5]);
        round.cpuDecided = 1;
        round.cpuDelay = 0;

        NewRound(round);
        ASSERT_EQ(round.state, GameState::StartRound);
        // 28 tiles less two hands of 7.
        ASSERT_EQ(round.boneyard.size(), 14u);
        ASSERT_TRUE(round.board.placed.empty());
        ASSERT_TRUE(round.board.openEnds.empty());
        ASSERT_EQ(round.firstMove, 1);
        ASSERT_EQ(round.cpuDecided, 0);
        ASSERT_EQ(round.cpuDelay, 10.0f);
        for (const Domino* t : round.boneyard) ASSERT_EQ(t->state, DominoState::Boneyard);
        for (const Domino& t : round.dominoes) ASSERT_TRUE(t.link1 == nullptr && t.link2 == nullptr);
        for (int p = 0; p < 2; ++p) {
            ASSERT_EQ(round.players[p].hand.size(), 7u);
            int pips = 0;
            for (const Domino* t : round.players[p].hand) pips += t->a + t->b;
            ASSERT_EQ(round.players[p].pipsInHand, pips);
        }
        auto [player, tile] = ExpectedStarter(round);
        ASSERT_EQ(round.currentPlayer, player) << "seed " << seed;
        // Compares addresses, so the starting tile must be the very record in the hand, not an
        // equal copy.
        ASSERT_EQ(round.startDomino, tile) << "seed " << seed;
        if (player == 0) {
            ASSERT_EQ(round.selected, tile) << "a human starter finds the opening tile picked";
        } else {
            ASSERT_EQ(round.selected, nullptr);
            ++computerStarts;
        }
    }
    // An even deal lets each side open about 1000 of the 2000 rounds; the wide band fails only if
    // the dealing or the choice clearly favours one player.
    EXPECT_GT(computerStarts, 700);
    EXPECT_LT(computerStarts, 1300);
}

}  // namespace
