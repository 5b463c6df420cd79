/*
 * Plays seeded rounds through SimulateRound and checks that none reports a fault, has a winner
 * outside -1 to 1 or exceeds the turn bound. Play runs one batch, feeds each result to a Tally,
 * prints the shares and then requires at least one win for each player. The tests differ in round
 * count, frame step, drop jitter and seed range.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "RoundSimulator.h"

namespace {

// Every turn change but the last is followed, within two more, by a laid or a
// drawn tile: 28 tiles to lay and 14 to draw bound a round's turns.
constexpr int kTurnBound = 3 * (28 + 14) + 3;

struct Tally {
    int rounds = 0, wonByHuman = 0, wonByComputer = 0, blocked = 0, drawn = 0, longest = 0;

    void Add(const SimulatedRound& r) {
        ++rounds;
        if (r.winner == 0) ++wonByHuman;
        if (r.winner == 1) ++wonByComputer;
        if (r.winner == -1) ++drawn;
        blocked += r.blocked;
        longest = std::max(longest, r.turns);
    }

    void Print(const char* what) const {
        std::printf("%s: %d rounds, human %.1f%%, computer %.1f%%, blocked %.1f%% (drawn %.1f%%), longest %d turns\n",
                    what, rounds, 100.0 * wonByHuman / rounds, 100.0 * wonByComputer / rounds, 100.0 * blocked / rounds,
                    100.0 * drawn / rounds, longest);
    }
};

void Play(const char* what, int rounds, float frameStep, float jitter, std::uint64_t firstSeed) {
    // One state serves the whole batch, and a shuffle starts from the tile order the last round
    // left, so a seed named in a failure deals the same round only after the seeds before it.
    RoundState round;
    Tally tally;
    for (int i = 0; i < rounds; ++i) {
        SimulationOptions options;
        options.seed = firstSeed + i;
        options.frameStep = frameStep;
        options.dropJitter = jitter;
        SimulatedRound r = SimulateRound(round, options);
        // A failed assertion leaves Play at once, so the batch prints no tally.
        ASSERT_EQ(r.fault, "") << what << ", seed " << options.seed << " after " << r.turns << " turns";
        ASSERT_TRUE(r.winner >= -1 && r.winner <= 1);
        ASSERT_LE(r.turns, kTurnBound) << "seed " << options.seed;
        tally.Add(r);
    }
    tally.Print(what);
    EXPECT_GT(tally.wonByHuman, 0);
    EXPECT_GT(tally.wonByComputer, 0);
}

TEST(RoundSimulationTest, EveryRoundEndsWithTheInvariantsKept) { Play("exact drops", 4000, 50.0f, 0.0f, 1); }

TEST(RoundSimulationTest, PointerDropsNearTheCellSnapOntoTheLayout) {
    Play("drops up to 0.3 off", 1000, 50.0f, 0.3f, 100001);
}

TEST(RoundSimulationTest, ComputerPacingAtTheNominalStep) { Play("nominal step", 100, 1.0f, 0.0f, 200001); }

}  // namespace
