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

// Records the sounds a round asks for.
struct SoundLog
{
    std::vector<RoundSound> sounds;
    void Attach(RoundState& round);
};
