#pragma once

#include "RoundState.h"

// Decides the current player's move at once: lay a tile (into cpuMove), draw
// or pass. Tries every hand tile on every open end it matches, keeps what the
// board accepts and prefers the placement that leaves open the value the hand
// holds most often. Sets cpuDecided and restarts the delay.
CpuResult CpuPlay(RoundState& round);

// The computer's part of a pass: decides when undecided, counts the delay
// down by the frame step, and carries the decision out when it runs out.
void CpuTurnStep(RoundState& round);
