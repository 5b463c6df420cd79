/*
 * Sets a round up for play: the camera view and timers are reset, the tiles are shuffled and
 * gathered in the boneyard, the hands are dealt, and the opening tile and player are chosen from
 * those hands. The boneyard and the hands hold pointers into round.dominoes, so dealing never
 * copies a tile.
 */
#include "FrameTimer.h"
#include "RoundRules.h"

namespace {

// Heavier tile: more pips, or equal pips and a higher top value.
bool Heavier(const Domino* t, const Domino* best) {
    int sum = t->a + t->b;
    int bestSum = best->a + best->b;
    if (sum > bestSum) return true;
    // At equal sums, a tile wins if one of its ends beats both ends of the other: 6-2 is heavier
    // than 5-3, though both have 8 pips.
    return sum == bestSum && ((t->a > best->a && t->a > best->b) || (t->b > best->a && t->b > best->b));
}

}  // namespace

void ChooseStartingPlayer(RoundState& round) {
    round.currentPlayer = 0;
    round.startDomino = nullptr;
    for (int v = 6; v >= 1; --v) {
        for (int p = 0; p < RoundState::kPlayers; ++p) {
            for (Domino* tile : round.players[p].hand) {
                if (tile->a == v && tile->b == v) {
                    round.startDomino = tile;
                    round.currentPlayer = p;
                    // This leaves only the current hand; the remaining players are still searched
                    // for the same double before a lower one is tried.
                    break;
                }
            }
        }
        if (round.startDomino) return;
    }
    // No double from 6-6 to 1-1: the heaviest tile opens; 0-0 never does as a
    // double, only as the lightest tile there is.
    for (int p = 0; p < RoundState::kPlayers; ++p) {
        for (Domino* tile : round.players[p].hand) {
            // A full tie keeps the tile found first. If all hands are empty, startDomino stays
            // null and player 0 is current.
            if (!round.startDomino || Heavier(tile, round.startDomino)) {
                round.startDomino = tile;
                round.currentPlayer = p;
            }
        }
    }
}

void NewRound(RoundState& round) {
    round.state = GameState::StartRound;
    round.camera.cameraAzimuth = 0.0f;
    round.camera.cameraElevation = 60.0f;
    round.camera.cameraDistance = 30.0f;
    PlaceCamera(round.camera);
    round.camera.presetNoticeTime = 0.0f;
    round.cpuDelay = 10.0f;
    round.cpuDecided = 0;
    round.markerPulse = 0.0f;

    ShuffleDominoes(round);

    round.boneyard.clear();
    for (Domino& tile : round.dominoes) {
        tile.link1 = nullptr;
        tile.link2 = nullptr;
        tile.state = DominoState::Boneyard;
        round.boneyard.push_back(&tile);
    }
    // DealDominoes appends to a hand, so the previous round's tiles have to go first.
    for (PlayerRecord& player : round.players) player.hand.clear();

    for (int p = 0; p < RoundState::kPlayers; ++p) {
        DealDominoes(round, p, RoundState::kHandSize);
        // Counted here because DealDominoes leaves pipsInHand alone.
        int pips = 0;
        for (const Domino* tile : round.players[p].hand) pips += tile->a + tile->b;
        round.players[p].pipsInHand = pips;
    }

    ChooseStartingPlayer(round);
    round.selected = round.HumanTurn() ? round.startDomino : nullptr;

    round.board.ClearLists();
    FrameTimer::Init();
    round.firstMove = 1;
}
