/*
 * Builds the domino set with the round state and answers whose turn it is, treating an invalid
 * currentPlayer as nobody's turn.
 */
#include "RoundState.h"

RoundState::RoundState() { BuildDominoSet(dominoes); }

// A drawn round leaves currentPlayer at -1, which gives null here.
PlayerRecord* RoundState::Current() { return ValidPlayer(currentPlayer) ? &players[currentPlayer] : nullptr; }

bool RoundState::HumanTurn() const {
    return ValidPlayer(currentPlayer) && players[currentPlayer].type == PlayerType::Human;
}

bool RoundState::ComputerTurn() const {
    return ValidPlayer(currentPlayer) && players[currentPlayer].type == PlayerType::Computer;
}

void RoundState::PlaySound(RoundSound sound) const {
    if (soundHook) soundHook(sound, soundContext);
}
