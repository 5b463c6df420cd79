/*
 * Mixes the tiles' pips and hands tiles from the boneyard to the players, either picked at random
 * for a deal or taken from the front one at a time. Only pointers change lists; the tiles stay in
 * round.dominoes. An invalid player or an empty boneyard leaves the round as it was.
 */
#include "Players.h"

#include <iterator>
#include <utility>

#include "RoundState.h"

namespace {
constexpr int kShuffleExchanges = 1000;
}

PlayerRecord::PlayerRecord() : name{}, type(PlayerType::Human), pipsInHand(0) {}

void ShuffleDominoes(RoundState& round) {
    int n = static_cast<int>(round.dominoes.size());
    if (n < 1) return;
    for (int k = 0; k < kShuffleExchanges; ++k) {
        int i = round.random.Next() % n;
        int j = round.random.Next() % n;
        // Exchanging pips instead of whole tiles leaves every other field with its tile. Picking i
        // == j changes nothing.
        std::swap(round.dominoes[i].a, round.dominoes[j].a);
        std::swap(round.dominoes[i].b, round.dominoes[j].b);
    }
}

void DealDominoes(RoundState& round, int player, int count) {
    if (count < 1 || !round.ValidPlayer(player)) return;
    PlayerRecord& record = round.players[player];
    int remaining = static_cast<int>(round.boneyard.size());
    // Dealing more tiles than the boneyard holds is never asked for; stop at
    // an empty boneyard rather than pick from nothing.
    for (int n = 0; n < count && remaining > 0; ++n) {
        // Next never returns a negative value, so k lies between 0 and remaining - 1.
        int k = round.random.Next() % remaining;
        auto position = std::next(round.boneyard.begin(), k);
        Domino* tile = *position;
        tile->state = DominoState::InHand;
        tile->owner = player;
        record.hand.push_back(tile);
        round.boneyard.erase(position);
        --remaining;
    }
}

void TakeFromBoneyard(RoundState& round, int player) {
    if (round.boneyard.empty() || !round.ValidPlayer(player)) return;
    Domino* tile = round.boneyard.front();
    PlayerRecord& record = round.players[player];
    record.hand.push_back(tile);
    // Unlike DealDominoes, this keeps the pip total current: drawing 5-3 adds 8.
    record.pipsInHand += tile->a + tile->b;
    round.boneyard.pop_front();
}
