// The computer player's decision on crowded boards, and whole simulated
// rounds (computer against the scripted first-fit player).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "CpuPlayer.h"
#include "RoundSimulator.h"

namespace {

// Rounds stopped with at least `placed` tiles laid and the computer to decide.
std::vector<std::unique_ptr<RoundState>> CrowdedRounds(int placed, int count) {
    std::vector<std::unique_ptr<RoundState>> rounds;
    for (std::uint64_t seed = 1; static_cast<int>(rounds.size()) < count && seed < 100000; ++seed) {
        auto round = std::make_unique<RoundState>();
        SimulationOptions options;
        options.seed = seed;
        options.stopWhenPlaced = placed;
        if (SimulateRound(*round, options).stopped) rounds.push_back(std::move(round));
    }
    return rounds;
}

// The decisions with the most work: of rounds stopped at 6 to 20 laid tiles,
// those whose hand size times open ends is largest.
std::vector<std::unique_ptr<RoundState>> HeaviestRounds(int count) {
    std::vector<std::unique_ptr<RoundState>> all;
    for (int placed = 6; placed <= 20; placed += 2) {
        for (auto& round : CrowdedRounds(placed, 200)) all.push_back(std::move(round));
    }
    auto work = [](const std::unique_ptr<RoundState>& r) {
        return r->board.openEnds.size() * r->Current()->hand.size();
    };
    std::sort(all.begin(), all.end(), [&](const auto& p, const auto& q) { return work(p) > work(q); });
    if (static_cast<int>(all.size()) > count) all.resize(count);
    return all;
}

void RunDecisions(benchmark::State& state, std::vector<std::unique_ptr<RoundState>>& rounds) {
    if (rounds.empty()) {
        state.SkipWithError("no round reached that many tiles");
        return;
    }
    size_t next = 0;
    long ends = 0, hand = 0;
    for (auto _ : state) {
        RoundState& round = *rounds[next];
        round.cpuDecided = 0;
        benchmark::DoNotOptimize(CpuPlay(round));
        ends += static_cast<long>(round.board.openEnds.size());
        hand += static_cast<long>(round.Current()->hand.size());
        next = (next + 1) % rounds.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["openEnds"] = static_cast<double>(ends) / static_cast<double>(state.iterations());
    state.counters["handTiles"] = static_cast<double>(hand) / static_cast<double>(state.iterations());
    state.counters["decisions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CpuPlayDecision(benchmark::State& state) {
    auto rounds = CrowdedRounds(static_cast<int>(state.range(0)), 64);
    RunDecisions(state, rounds);
}
BENCHMARK(BM_CpuPlayDecision)->Arg(8)->Arg(14)->Arg(18);

void BM_CpuPlayHeaviestDecision(benchmark::State& state) {
    auto rounds = HeaviestRounds(16);
    RunDecisions(state, rounds);
}
BENCHMARK(BM_CpuPlayHeaviestDecision);

// The slowest decision there is: the heaviest boards with a tile sitting on
// every open end, so that every aim, every further angle and the search of
// all other placements are tried and refused before the computer draws or
// passes.
void BM_CpuPlayNothingFits(benchmark::State& state) {
    auto rounds = HeaviestRounds(16);
    std::vector<std::vector<Domino>> blockers(rounds.size());
    for (size_t i = 0; i < rounds.size(); ++i) {
        Board& board = rounds[i]->board;
        blockers[i].resize(board.openEnds.size());
        for (size_t e = 0; e < board.openEnds.size(); ++e) {
            blockers[i][e].x = board.openEnds[e].x;
            blockers[i][e].z = board.openEnds[e].z;
            board.placed.push_back(&blockers[i][e]);
        }
    }
    RunDecisions(state, rounds);
}
BENCHMARK(BM_CpuPlayNothingFits);

void BM_SimulatedRound(benchmark::State& state) {
    RoundState round;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        SimulationOptions options;
        options.seed = seed++;
        options.frameStep = static_cast<float>(state.range(0));
        benchmark::DoNotOptimize(SimulateRound(round, options).winner);
    }
    state.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// A step of 50 carries every decision out in the pass that makes it; a step
// of 1 runs the computer's pause frame by frame (51 passes a decision).
BENCHMARK(BM_SimulatedRound)->Arg(50)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
