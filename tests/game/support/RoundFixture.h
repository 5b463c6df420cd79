#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "RoundState.h"

// Helpers that arrange a round by hand: every tile starts in the boneyard in
// set order, then chosen tiles move to hands or onto the board.
void ResetToBoneyard(RoundState& round);
Domino* FindTile(RoundState& round, int a, int b);
// Moves the listed tiles (as (a, b) pairs) from wherever they are to the end of
// the player's hand and recounts its pips.
void GiveHand(RoundState& round, int player, std::initializer_list<std::pair<int, int>> tiles);
// Lays a tile from wherever it is through the board's own laying.
Domino* LayOnBoard(RoundState& round, int a, int b, float x, float z, float angle);
// Removes the tile from the boneyard and both hands.
void TakeOut(RoundState& round, Domino* tile);

// A placement that the board accepts with one of the tile's halves, or a
// double's middle, on an open end: the tile and its angle.
struct Placement {
    Domino* tile = nullptr;
    float angle = 0.0f;
};

// Every placement on this one end that the board accepts, tiles not yet
// laid, in set order.
std::vector<Placement> PlacementsOn(RoundState& round, const OpenEnd& end);

// True when the end's cell lies under the laid tile's first half, second
// half or, for a double, its middle.
bool Covers(const Domino& tile, const OpenEnd& end);

// Records the sounds a round asks for.
struct SoundLog {
    std::vector<RoundSound> sounds;
    void Attach(RoundState& round);
};
