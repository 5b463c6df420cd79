#include <gtest/gtest.h>

#include "Players.h"
#include "RoundFixture.h"
#include "RoundRules.h"
#include "RoundState.h"

namespace {

// A round played with (a shuffle that moves values between records, a deal,
// a tile laid and posed) and then reset must hold what a fresh round holds,
// or a case arranged after it plays another board than the one it names.
TEST(RoundFixtureTest, AResetLeavesNothingOfTheRoundBefore) {
    RoundState round;
    round.random.Seed(99);
    NewRound(round);
    Domino* laid = round.players[0].hand.front();
    laid->angle = 90.0f;
    TakeOut(round, laid);
    round.board.PlaceDomino(laid, 3.0f, 4.0f);
    const Domino* storage = round.dominoes.data();

    ResetToBoneyard(round);

    const RoundState fresh;
    ASSERT_EQ(round.dominoes.size(), fresh.dominoes.size());
    EXPECT_EQ(round.dominoes.data(), storage) << "pointers into the set stay valid";
    auto it = round.boneyard.begin();
    for (size_t i = 0; i < fresh.dominoes.size(); ++i, ++it) {
        SCOPED_TRACE(i);
        const Domino& tile = round.dominoes[i];
        const Domino& want = fresh.dominoes[i];
        EXPECT_EQ(tile.a, want.a);
        EXPECT_EQ(tile.b, want.b);
        EXPECT_EQ(tile.state, DominoState::Boneyard);
        EXPECT_EQ(tile.owner, want.owner);
        EXPECT_EQ(tile.link1, nullptr);
        EXPECT_EQ(tile.link2, nullptr);
        EXPECT_EQ(tile.x, want.x);
        EXPECT_EQ(tile.z, want.z);
        EXPECT_EQ(tile.angle, want.angle);
        ASSERT_NE(it, round.boneyard.end());
        EXPECT_EQ(*it, &tile) << "the boneyard holds the set in order";
    }
    EXPECT_EQ(it, round.boneyard.end());
    EXPECT_TRUE(round.board.placed.empty());
    EXPECT_TRUE(round.board.openEnds.empty());
    for (const PlayerRecord& player : round.players) EXPECT_TRUE(player.hand.empty());
}

}  // namespace
