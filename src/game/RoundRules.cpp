/*
 * Runs the rules of a turn: which tiles fit the board, what the human player may pick, lay, draw
 * or pass, and when the round is over. BeginRoundPass clears turnChanged and recounts canLay, the
 * actions work on that count, and EndRoundPass reads both to decide whether the round ends. Laying
 * and passing go through TurnChange, which sets turnChanged, so a blocked round is noticed only in
 * a pass where the turn moved on. Tries against the open ends are judged by CanPlace at the tile's
 * current angle.
 */
#include "RoundRules.h"

#include <algorithm>
#include <vector>

#include "CpuPlayer.h"

namespace {

// Compares pointers, not pip values, and drops only the hand's entry: the Domino itself lives on.
bool RemoveFromHand(PlayerRecord& player, Domino* tile) {
    auto found = std::find(player.hand.begin(), player.hand.end(), tile);
    if (found == player.hand.end()) return false;
    player.hand.erase(found);
    return true;
}

// The tries of FitUnderPointer with the tile's part on the cell point (x, z).
int FitOnPoint(Board& board, Domino* tile, float x, float z, float* fx, float* fz) {
    // How far back along the tile's angle its first half lies from the part
    // under the pointer: a double is tried across the end first (its middle),
    // any tile then with its first half, then its second half on it.
    static constexpr float kDoubleBacks[3] = {0.5f, 0.0f, 1.0f};
    static constexpr float kTileBacks[2] = {0.0f, 1.0f};
    const int quarter = QuarterOf(tile->angle);
    const bool isDouble = tile->a == tile->b;
    const float* backs = isDouble ? kDoubleBacks : kTileBacks;
    const int tries = quarter < 0 ? 0 : isDouble ? 3 : 2;
    if (tries == 0) return board.CanPlace(tile, x, z);
    for (int t = 0; t < tries; ++t) {
        // The second half lies one step ahead of the first, so a whole step back puts the second
        // half on the point and half a step puts the middle there. For the point (5, 7) and a step
        // of (1, 0), a double tries (4.5, 7), (5, 7), then (4, 7).
        const float cx = x - backs[t] * kQuarterStepX[quarter];
        const float cz = z - backs[t] * kQuarterStepZ[quarter];
        const int kind = board.CanPlace(tile, cx, cz);
        if (kind != 0) {
            *fx = cx;
            *fz = cz;
            return kind;
        }
    }
    return 0;
}

}  // namespace

int FindPlacement(Board& board, Domino* tile, float* x, float* z, float* angle) {
    // The search turns the tile itself, so its pose is kept here and put back at the end. The
    // result leaves only through x, z and angle, each of which may be null.
    const float keptX = tile->x, keptZ = tile->z, keptAngle = tile->angle;
    const bool isDouble = tile->a == tile->b;
    int found = 0;
    for (size_t e = 0; e < board.openEnds.size() && !found; ++e) {
        const OpenEnd end = board.openEnds[e];
        if (end.value != tile->a && end.value != tile->b) continue;
        for (int quarter = 0; quarter < 4 && !found; ++quarter) {
            tile->angle = 90.0f * quarter;
            const float vx = kQuarterStepX[quarter], vz = kQuarterStepZ[quarter];
            // The snapped first-half positions that put a half (or a double's
            // middle) on this end.
            float candidates[3][2];
            // A plain tile matches the end with one half and gets one candidate. A double passes
            // all three tests and fills the array: an end at (2, 3) with a step of (1, 0) gives
            // (2, 3), (1, 3) and (1.5, 3).
            int count = 0;
            if (isDouble || end.value == tile->a) {
                candidates[count][0] = end.x;
                candidates[count][1] = end.z;
                ++count;
            }
            if (isDouble || end.value == tile->b) {
                candidates[count][0] = end.x - vx;
                candidates[count][1] = end.z - vz;
                ++count;
            }
            if (isDouble) {
                candidates[count][0] = end.x - 0.5f * vx;
                candidates[count][1] = end.z - 0.5f * vz;
                ++count;
            }
            for (int c = 0; c < count && !found; ++c) {
                if (board.CanPlace(tile, candidates[c][0], candidates[c][1]) != 0) {
                    found = 1;
                    if (x) *x = candidates[c][0];
                    if (z) *z = candidates[c][1];
                    if (angle) *angle = tile->angle;
                }
            }
        }
    }
    tile->x = keptX;
    tile->z = keptZ;
    tile->angle = keptAngle;
    return found;
}

void CountPlayable(RoundState& round) {
    for (int p = 0; p < RoundState::kPlayers; ++p) {
        int matching = 0;
        int layable = 0;
        for (Domino* tile : round.players[p].hand) {
            int ends = round.board.CountMatchingEnds(tile);
            matching += ends;
            // A matching value does not prove there is room, so FindPlacement has to confirm it.
            // One tile that fits is enough, and the rest of the hand is then only counted.
            if (ends > 0 && !layable) layable = FindPlacement(round.board, tile, nullptr, nullptr, nullptr);
        }
        round.playableCount[p] = matching;
        round.canLay[p] = layable;
    }
}

void BeginRoundPass(RoundState& round, float frameStep) {
    round.frameStep = frameStep;
    round.turnChanged = 0;
    CountPlayable(round);
}

int FitUnderPointer(Board& board, Domino* tile, float x, float z, float* fx, float* fz) {
    *fx = x;
    *fz = z;
    // The pointer names the open end it lies on, nearest first: the tries
    // start from the end's own cell. Off the cell, a held double's half tried
    // on the end has its middle within reach of the end as well, and the
    // board takes the middle, which lays the double into the tile it meets.
    std::vector<const OpenEnd*> under;
    // The list points into board.openEnds, which must not be resized until the tries are done.
    for (const OpenEnd& end : board.openEnds) {
        const float dx = end.x - x, dz = end.z - z;
        if ((end.value == tile->a || end.value == tile->b) && dx * dx + dz * dz < Board::kMatchRadiusSquared) {
            under.push_back(&end);
        }
    }
    // Ends at equal distance keep their order in openEnds, so the same pointer position gives the
    // same choice.
    std::stable_sort(under.begin(), under.end(), [x, z](const OpenEnd* l, const OpenEnd* r) {
        const float ldx = l->x - x, ldz = l->z - z, rdx = r->x - x, rdz = r->z - z;
        return ldx * ldx + ldz * ldz < rdx * rdx + rdz * rdz;
    });
    for (const OpenEnd* end : under) {
        const int kind = FitOnPoint(board, tile, end->x, end->z, fx, fz);
        if (kind != 0) return kind;
    }
    // Elsewhere the tile is tried where the pointer is.
    const int kind = FitOnPoint(board, tile, x, z, fx, fz);
    if (kind == 0) {
        *fx = x;
        *fz = z;
    }
    return kind;
}

int DrawPassOpen(const RoundState& round) {
    // HumanTurn comes first: it proves currentPlayer valid before it indexes canLay.
    return round.HumanTurn() && round.firstMove == 0 && round.canLay[round.currentPlayer] == 0;
}

int PickFromHand(RoundState& round, int index) {
    PlayerRecord* player = round.Current();
    if (!round.HumanTurn() || round.firstMove != 0) return 0;
    Domino* tile = nullptr;
    int i = 0;
    for (Domino* candidate : player->hand) {
        if (i == index) {
            tile = candidate;
            break;
        }
        ++i;
    }
    // An index outside the hand leaves tile null and is refused like a tile without a matching
    // end. A refusal also drops the earlier selection.
    if (tile && round.board.CountMatchingEnds(tile) > 0) {
        round.selected = tile;
        round.PlaySound(RoundSound::Picked);
        return 1;
    }
    round.selected = nullptr;
    round.PlaySound(RoundSound::Refused);
    return 0;
}

int LayPickedTile(RoundState& round, float x, float z) {
    PlayerRecord* player = round.Current();
    Domino* tile = round.selected;
    if (!round.HumanTurn() || !tile) return 0;
    // The selection is only a pointer, so it is checked against the hand before anything changes.
    if (std::find(player->hand.begin(), player->hand.end(), tile) == player->hand.end()) return 0;
    // The angle must be set before the fit, which derives the tile's direction from it. A refused
    // tile stays selected and can be tried again.
    tile->angle = round.dragAngle;
    // No open end places the first tile: it goes where it is held, on the
    // board's cells only.
    const int fits =
        round.firstMove == 1 ? round.board.HoldsTile(tile, x, z) : FitUnderPointer(round.board, tile, x, z, &x, &z);
    if (fits == 0) {
        round.PlaySound(RoundSound::Refused);
        return 0;
    }
    player->pipsInHand -= tile->a + tile->b;
    round.PlaySound(RoundSound::Laid);
    // For a tile that joins an open end, x and z now hold the fitted position that FitUnderPointer
    // wrote over the pointer's.
    round.board.PlaceDomino(tile, x, z);
    round.firstMove = 0;
    RemoveFromHand(*player, tile);
    TurnChange(round);
    return 1;
}

void TurnDragAngle(RoundState& round) {
    round.dragAngle += 90.0f;
    // Keeps the angle below a full turn: 270 goes to 360 and wraps to 0.
    if (round.dragAngle >= 360.0f) round.dragAngle -= 360.0f;
}

int DrawAction(RoundState& round) {
    if (!DrawPassOpen(round)) return 0;
    PlayerRecord* player = round.Current();
    // A full hand cannot draw, but the turn stays open and PassAction still accepts it.
    if (static_cast<int>(player->hand.size()) >= RoundState::kFullHand) {
        round.PlaySound(RoundSound::Refused);
        return 0;
    }
    round.PlaySound(RoundSound::Drawn);
    TakeFromBoneyard(round, round.currentPlayer);
    return 1;
}

int PassAction(RoundState& round) {
    if (!DrawPassOpen(round)) return 0;
    round.PlaySound(RoundSound::Passed);
    TurnChange(round);
    return 1;
}

void TurnChange(RoundState& round) {
    round.cpuresult = CpuResult::None;
    round.cpuDecided = 0;
    round.cpuDelay = 10.0f;
    // The guard avoids a modulo by zero. With two players, 0 goes to 1 and 1 back to 0.
    if (round.playerCount > 0) round.currentPlayer = (round.currentPlayer + 1) % round.playerCount;
    round.cpuDraws = 0;
    round.selected = nullptr;
    round.turnChanged = 1;
}

// Returns 1 once the round is over. From then on currentPlayer holds the winner instead of the
// player to move, or -1 for a draw.
int EndRoundPass(RoundState& round) {
    if (round.players[0].hand.empty()) {
        round.PlaySound(RoundSound::WonByPlayer0);
        round.state = GameState::EndRound;
        round.currentPlayer = 0;
        round.roundBlocked = 0;
        return 1;
    }
    if (round.players[1].hand.empty()) {
        round.PlaySound(RoundSound::WonByPlayer1);
        round.roundBlocked = 0;
        round.currentPlayer = 1;
        round.state = GameState::EndRound;
        return 1;
    }
    bool nobodyCanPlay = round.canLay[0] == 0 && round.canLay[1] == 0;
    // Both hands must be full to count as nothing to draw, since a player with room could still
    // take a tile.
    bool nothingToDraw = round.boneyard.empty() || (round.players[0].hand.size() == RoundState::kFullHand &&
                                                    round.players[1].hand.size() == RoundState::kFullHand);
    if (round.turnChanged && nobodyCanPlay && nothingToDraw) {
        round.roundBlocked = 1;
        int pips0 = round.players[0].pipsInHand;
        int pips1 = round.players[1].pipsInHand;
        // The lower pip total wins a blocked round: 12 against 15 gives it to player 0, and 12
        // against 12 is a draw.
        if (pips0 < pips1) {
            round.PlaySound(RoundSound::WonByPlayer0);
            round.currentPlayer = 0;
        } else if (pips0 == pips1) {
            round.currentPlayer = -1;
        } else {
            round.PlaySound(RoundSound::WonByPlayer1);
            round.currentPlayer = 1;
        }
        round.state = GameState::EndRound;
        return 1;
    }
    return 0;
}
