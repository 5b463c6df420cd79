#pragma once

#include <cstdint>
#include <string>

#include "RoundState.h"

// Plays whole rounds: the computer player (player 1) against a scripted human
// (player 0) who lays the first placement the board accepts, scanning the hand
// in order, else draws while the rules allow, else passes. Every pass runs the
// round's rules in the order of the round update.
struct SimulatedRound {
    int winner = -2;  // 0, 1, or -1 for a drawn blocked round
    int blocked = 0;
    int turns = 0;  // turn changes
    int draws = 0;
    int passes = 0;     // update passes
    std::string fault;  // the first broken invariant, empty when none
    int stopped = 0;    // 1 when stopWhenPlaced stopped the round
};

struct SimulationOptions {
    std::uint64_t seed = 1;
    float frameStep = 50.0f;
    // Largest offset of the scripted player's drop from the exact cell of the
    // placement it found (a pointer is never exact).
    float dropJitter = 0.0f;
    int passLimit = 200000;
    int turnLimit = 1000;
    // When above 0: stop, round still in play, as soon as this many tiles are
    // laid and the computer is about to decide.
    int stopWhenPlaced = 0;
};

SimulatedRound SimulateRound(RoundState& round, const SimulationOptions& options);

// The invariants of a round in play; returns the first broken one or "".
std::string CheckRoundInvariants(RoundState& round);
