#pragma once

#include "RoundState.h"

// The rules of a round, as the round's update calls them once per pass:
//   BeginRoundPass, then the human's actions (pick, lay, draw, pass) as input
//   arrives, then CpuTurnStep when the computer is to play, then EndRoundPass.
// The human's actions act only on a human turn; every function is safe to
// call when no player's turn it is (current player -1 after a drawn round).

// Deals a new round: state StartRound, the computer's pacing reset, shuffle,
// boneyard refilled, seven tiles each, pips counted, the starter chosen, the
// board emptied, the frame timer restarted and the first move pending.
void NewRound(RoundState& round);

// Chooses who opens the round and with which tile: the highest double from
// 6-6 down to 1-1 in either hand, else the heaviest tile (player 0 keeps a
// full tie).
void ChooseStartingPlayer(RoundState& round);

// Starts a pass: takes the frame step, clears the turn-changed flag and
// recounts what each player can play.
void BeginRoundPass(RoundState& round, float frameStep);

// For each player: the (tile, open end) pairs of the hand that match by value,
// and whether the board accepts any placement of any hand tile.
void CountPlayable(RoundState& round);

// 1 when the board accepts the tile somewhere: with one of its halves, or a
// double's middle, on a value-matching open end at one of the four angles.
// The position found is stored in (x, z, angle) when those are not null; the
// tile itself is left as it was.
int FindPlacement(Board& board, Domino* tile, float* x, float* z, float* angle);

// Where a tile held at its angle fits with a part of it on the cell point
// (x, z): a double's middle, else the tile's first half, else its second
// half, whichever the board accepts first. A point within the board's match
// radius of value-matching open ends stands for those ends' cells, nearest
// first, before the point itself is tried. Returns the board's kind (0:
// nowhere) and stores the first half's cell in (fx, fz), (x, z) when it
// fits nowhere. The tile's position is left at the last one tested.
int FitUnderPointer(Board& board, Domino* tile, float x, float z, float* fx, float* fz);

// 1 when the current player may draw or pass (and the round shows the buttons):
// a human turn, the first move made, and no placement of the hand accepted.
int DrawPassOpen(const RoundState& round);

// The human picks the hand tile at position index (0 the first; a position
// the hand lacks, negative ones included, names no tile). A tile that matches
// an open end by value is selected; anything else clears the pick. Returns 1
// when a tile is selected.
int PickFromHand(RoundState& round, int index);

// The human lays the picked tile with the held angle where it fits under the
// cell point (x, z) (FitUnderPointer); on the first move, which no open end
// places, with its first half there when the whole tile lies on the board's
// cells (Board::HoldsTile). Returns 1 when laid.
int LayPickedTile(RoundState& round, float x, float z);

// Turns the held angle by a quarter.
void TurnDragAngle(RoundState& round);

// The human's draw and pass. Return 1 when they acted.
int DrawAction(RoundState& round);
int PassAction(RoundState& round);

// Hands the turn to the next player and resets the computer's pacing.
void TurnChange(RoundState& round);

// Ends the round when a hand is empty, or when the turn changed in this pass
// and nobody can play with no tile left to draw (or both hands full); the
// winner goes to currentPlayer (-1 for equal pips). Returns 1 when it ended.
int EndRoundPass(RoundState& round);
