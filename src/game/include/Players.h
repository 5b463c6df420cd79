#pragma once

#include <list>

#include "Domino.h"

struct RoundState;

enum class PlayerType : int {
    Human = 0,     // moves come from the mouse and keyboard
    Computer = 1,  // moves come from CpuPlay
};

// One player: display name, type, hand (in arrival order: dealt tiles first,
// drawn ones appended) and the pips of the hand.
struct PlayerRecord {
    PlayerRecord();

    char16_t name[64];
    PlayerType type;
    std::list<Domino*> hand;
    int pipsInHand;
};

// Permutes the value pairs of the round's tile records: 1000 exchanges of two
// records' (a, b) picked at random. Records stay in place, so every pointer
// into them stays valid and keeps a <= b.
void ShuffleDominoes(RoundState& round);

// Moves `count` tiles picked at random from the boneyard to the end of the
// player's hand, marking them in hand and owned by that player.
void DealDominoes(RoundState& round, int player, int count);

// Moves the boneyard's first tile to the end of the player's hand and adds its
// pips. An empty boneyard changes nothing.
void TakeFromBoneyard(RoundState& round, int player);
