#pragma once

#include <list>
#include <vector>

#include "Board.h"
#include "Domino.h"
#include "Players.h"
#include "RandomSource.h"
#include "RoundCamera.h"

// The application states of the state loop.
enum class GameState : int {
    Menu = 0,
    Game = 1,
    StartRound = 2,
    EndRound = 3,
};

// The computer player's decision of a turn.
enum class CpuResult : int {
    None = 100,   // no decision yet
    Place = 101,  // lay cpuMove
    Pass = 102,
    Draw = 103,  // take a tile from the boneyard, then decide again
};

// One placement the computer considers: where the tile's first half goes, its
// angle, the value of the open end it was aimed at, and its score (the hand
// tiles showing the value the placement leaves open).
struct CpuMove {
    float x = 0.0f;
    float z = 0.0f;
    float angle = 0.0f;
    int endValue = 0;
    Domino* domino = nullptr;
    int score = 0;
};

// The sounds a round asks for, by the sound manager's effect numbers.
enum class RoundSound : int {
    WonByPlayer0 = 0,
    Passed = 1,
    Laid = 2,
    Picked = 3,
    Refused = 4,
    WonByPlayer1 = 5,
    Drawn = 6,
};

using RoundSoundHook = void (*)(RoundSound sound, void* context);

// Everything a round reads and writes: the set, the boneyard, the players,
// the board, whose turn it is and the computer player's pacing. The game
// object holds one; the rules below take it by reference.
struct RoundState {
    static constexpr int kPlayers = 2;
    static constexpr int kHandSize = 7;
    // A hand that holds this many tiles may not draw.
    static constexpr int kFullHand = 10;

    RoundState();
    RoundState(const RoundState&) = delete;
    RoundState& operator=(const RoundState&) = delete;

    bool ValidPlayer(int player) const { return player >= 0 && player < playerCount && player < kPlayers; }
    // The player whose turn it is, or null when there is none (after a drawn
    // blocked round the current player is -1).
    PlayerRecord* Current();
    bool HumanTurn() const;
    bool ComputerTurn() const;

    void PlaySound(RoundSound sound) const;

    std::vector<Domino> dominoes;  // the 28 records; never grows once built
    std::list<Domino*> boneyard;   // order matters: draws take the front
    PlayerRecord players[kPlayers];
    int playerCount = kPlayers;
    Board board;

    GameState state = GameState::Menu;
    int currentPlayer = 0;  // after a round: the winner, -1 a draw
    Domino* startDomino = nullptr;
    Domino* selected = nullptr;  // the human's picked hand tile
    int firstMove = 1;
    float frameStep = 1.0f;
    float dragAngle = 0.0f;
    float markerPulse = 0.0f;
    int roundBlocked = 0;

    // The pointer this pass: 1 when it is over the board area (not the hand
    // or the buttons) and its ray meets the board there, the point under it
    // in world units (at the held tiles' height, Board::kHeldHeight), whether
    // the picked tile could be laid there, and the cell its first half is
    // held on (where it fits with the half or middle under the pointer).
    int pointerOverBoard = 0;
    Vector3 pickPoint;
    int dragValid = 1;
    float dragX = 0.0f;
    float dragZ = 0.0f;

    // Per pass: tiles that match an open end by value, and whether the board
    // accepts any placement of any hand tile at all.
    int playableCount[kPlayers] = {0, 0};
    int canLay[kPlayers] = {0, 0};
    int turnChanged = 0;

    RoundCamera camera;

    CpuMove cpuMove;
    CpuResult cpuresult = CpuResult::None;
    int cpuDecided = 0;
    float cpuDelay = 10.0f;
    int cpuDraws = 0;

    RandomSource random;
    RoundSoundHook soundHook = nullptr;
    void* soundContext = nullptr;
};
