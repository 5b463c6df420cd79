/*
 * Checks how the tiles of a round change places: shuffled inside their array, dealt from the
 * boneyard into the two hands, and drawn one at a time. Hands and boneyard hold pointers to tiles,
 * so the tests compare addresses as well as counts.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "Players.h"
#include "RoundFixture.h"
#include "RoundState.h"

namespace {

TEST(PlayersTest, ShuffleKeepsEveryPairOnceInPlace) {
    RoundState round;
    round.random.Seed(7);
    const Domino* first = &round.dominoes[0];
    ShuffleDominoes(round);
    EXPECT_EQ(&round.dominoes[0], first);
    std::set<std::pair<int, int>> pairs;
    int moved = 0;
    // The loops walk the pairs in sorted order with k beside them, so index 7 stands for 1-1. The
    // set proves that no pair was lost or doubled, and moved counts the records that differ from
    // that order.
    size_t k = 0;
    for (int a = 0; a <= 6; ++a) {
        for (int b = a; b <= 6; ++b, ++k) {
            const Domino& tile = round.dominoes[k];
            EXPECT_LE(tile.a, tile.b);
            pairs.insert({tile.a, tile.b});
            if (tile.a != a || tile.b != b) ++moved;
        }
    }
    EXPECT_EQ(pairs.size(), 28u);
    EXPECT_GT(moved, 20) << "a thousand exchanges leave few records unmoved";
}

TEST(PlayersTest, ShuffleRepeatsForTheSameSeed) {
    RoundState one, two;
    one.random.Seed(1234);
    two.random.Seed(1234);
    ShuffleDominoes(one);
    ShuffleDominoes(two);
    for (size_t i = 0; i < one.dominoes.size(); ++i) {
        EXPECT_EQ(one.dominoes[i].a, two.dominoes[i].a);
        EXPECT_EQ(one.dominoes[i].b, two.dominoes[i].b);
    }
}

TEST(PlayersTest, DealMovesTilesIntoHandsFromTheBoneyard) {
    RoundState round;
    ResetToBoneyard(round);
    DealDominoes(round, 0, 7);
    EXPECT_EQ(round.boneyard.size(), 21u);
    DealDominoes(round, 1, 7);
    EXPECT_EQ(round.boneyard.size(), 14u);
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(round.players[p].hand.size(), 7u);
        for (const Domino* tile : round.players[p].hand) {
            EXPECT_EQ(tile->state, DominoState::InHand);
            EXPECT_EQ(tile->owner, p);
        }
    }
    // 14 + 7 + 7 distinct pointers make 28, so no tile lies in two places.
    std::set<const Domino*> seen(round.boneyard.begin(), round.boneyard.end());
    for (int p = 0; p < 2; ++p) seen.insert(round.players[p].hand.begin(), round.players[p].hand.end());
    EXPECT_EQ(seen.size(), 28u);

    // A count of zero or less deals nothing.
    DealDominoes(round, 0, 0);
    DealDominoes(round, 0, -3);
    EXPECT_EQ(round.players[0].hand.size(), 7u);
    EXPECT_EQ(round.boneyard.size(), 14u);

    // 20 are asked for with 14 left: 7 + 14 gives 21.
    DealDominoes(round, 1, 20);
    EXPECT_EQ(round.players[1].hand.size(), 21u) << "a deal past the boneyard stops when it is empty";
    EXPECT_TRUE(round.boneyard.empty());
    DealDominoes(round, 5, 1);
    DealDominoes(round, -1, 1);
}

TEST(PlayersTest, DrawTakesTheFirstTileAndAppendsIt) {
    RoundState round;
    ResetToBoneyard(round);
    GiveHand(round, 0, {{2, 3}});
    Domino* front = round.boneyard.front();
    // The owner is set to the other player, so that a draw that wrote the owner would show.
    front->owner = 1;
    TakeFromBoneyard(round, 0);
    ASSERT_EQ(round.players[0].hand.size(), 2u);
    EXPECT_EQ(round.players[0].hand.back(), front);
    EXPECT_EQ(round.players[0].pipsInHand, 5 + front->a + front->b);
    EXPECT_EQ(round.boneyard.size(), 26u);
    EXPECT_EQ(front->owner, 1) << "a drawn tile keeps its owner";
    EXPECT_EQ(front->state, DominoState::Boneyard) << "and its state";

    // With no tile left, a draw changes neither the hand nor its pip sum.
    round.boneyard.clear();
    TakeFromBoneyard(round, 0);
    EXPECT_EQ(round.players[0].hand.size(), 2u);
    EXPECT_EQ(round.players[0].pipsInHand, 5 + front->a + front->b);
}

}  // namespace
