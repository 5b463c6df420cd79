/*
 * Arranges a round by moving pointers to the records in round.dominoes between the boneyard, the
 * hands and the board, and searches for the placements an open end accepts. ResetToBoneyard gives
 * a known start; GiveHand and LayOnBoard then find a tile by its values and take it out of its old
 * list before it goes to its new place.
 */
#include "RoundFixture.h"

#include <algorithm>
#include <cmath>

void ResetToBoneyard(RoundState& round) {
    round.boneyard.clear();
    for (PlayerRecord& player : round.players) {
        player.hand.clear();
        player.pipsInHand = 0;
    }
    round.board.Reset();
    // Every record as the set is built: a round's shuffle exchanges values
    // between records, and the board, the hands and the frames' posing leave
    // their places, angles, owners and links behind. The vector keeps its
    // storage, so pointers into it stay valid.
    std::vector<Domino> set;
    BuildDominoSet(set);
    round.dominoes.assign(set.begin(), set.end());
    for (Domino& tile : round.dominoes) round.boneyard.push_back(&tile);
}

// The values may come in either order: (5, 2) finds the record 2-5. GiveHand and LayOnBoard use
// the result directly, so they need values that are in the set.
Domino* FindTile(RoundState& round, int a, int b) {
    for (Domino& tile : round.dominoes) {
        if (tile.a == std::min(a, b) && tile.b == std::max(a, b)) return &tile;
    }
    return nullptr;
}

void TakeOut(RoundState& round, Domino* tile) {
    round.boneyard.remove(tile);
    for (PlayerRecord& player : round.players) player.hand.remove(tile);
}

void GiveHand(RoundState& round, int player, std::initializer_list<std::pair<int, int>> tiles) {
    for (const auto& [a, b] : tiles) {
        Domino* tile = FindTile(round, a, b);
        TakeOut(round, tile);
        tile->state = DominoState::InHand;
        tile->owner = player;
        round.players[player].hand.push_back(tile);
    }
    // Counted over the whole hand, since new tiles join those already held: 2-5 and 6-6 make 19.
    int pips = 0;
    for (const Domino* tile : round.players[player].hand) pips += tile->a + tile->b;
    round.players[player].pipsInHand = pips;
}

Domino* LayOnBoard(RoundState& round, int a, int b, float x, float z, float angle) {
    Domino* tile = FindTile(round, a, b);
    TakeOut(round, tile);
    tile->angle = angle;
    round.board.PlaceDomino(tile, x, z);
    return tile;
}

namespace {
void Record(RoundSound sound, void* context) { static_cast<SoundLog*>(context)->sounds.push_back(sound); }
}  // namespace

// The round keeps a bare pointer to this log, so the log must outlive the round's use of the hook.
void SoundLog::Attach(RoundState& round) {
    round.soundHook = Record;
    round.soundContext = this;
}

bool Covers(const Domino& tile, const OpenEnd& end) {
    const int q = QuarterOf(tile.angle);
    if (q < 0) return false;
    // With a step of (1, 0), a tile at x = 2 covers ends at 2, 3 and 2.5.
    for (float along : {0.0f, 1.0f, 0.5f}) {
        const float x = tile.x + along * kQuarterStepX[q], z = tile.z + along * kQuarterStepZ[q];
        if (std::fabs(x - end.x) < 0.01f && std::fabs(z - end.z) < 0.01f) return true;
    }
    return false;
}

std::vector<Placement> PlacementsOn(RoundState& round, const OpenEnd& end) {
    std::vector<Placement> found;
    for (Domino& tile : round.dominoes) {
        if (tile.state == DominoState::OnBoard || (tile.a != end.value && tile.b != end.value)) continue;
        const float keptX = tile.x, keptZ = tile.z, keptAngle = tile.angle;
        for (int q = 0; q < 4; ++q) {
            tile.angle = 90.0f * q;
            const float vx = kQuarterStepX[q], vz = kQuarterStepZ[q];
            // Positions that bring the first half, the second half or the middle onto the end: for
            // an end at x = 4 and a step of (1, 0), they are 4, 3 and 3.5.
            const float cells[3][2] = {
                {end.x, end.z}, {end.x - vx, end.z - vz}, {end.x - 0.5f * vx, end.z - 0.5f * vz}};
            for (const auto& cell : cells) {
                const std::vector<OpenEnd> all = round.board.openEnds;
                // With the other ends hidden, the board can accept the tile only on this one; the
                // full list returns before the next try.
                round.board.openEnds = {end};
                const int kind = round.board.CanPlace(&tile, cell[0], cell[1]);
                round.board.openEnds = all;
                if (kind != 0) found.push_back({&tile, tile.angle});
            }
        }
        tile.x = keptX;
        tile.z = keptZ;
        tile.angle = keptAngle;
    }
    return found;
}
