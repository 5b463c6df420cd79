#include "RoundFixture.h"

#include <algorithm>

void ResetToBoneyard(RoundState& round)
{
    round.boneyard.clear();
    for (PlayerRecord& player : round.players) {
        player.hand.clear();
        player.pipsInHand = 0;
    }
    round.board.Reset();
    for (Domino& tile : round.dominoes) {
        tile.link1 = tile.link2 = nullptr;
        tile.state = DominoState::Boneyard;
        round.boneyard.push_back(&tile);
    }
}

Domino* FindTile(RoundState& round, int a, int b)
{
    for (Domino& tile : round.dominoes) {
        if (tile.a == std::min(a, b) && tile.b == std::max(a, b)) return &tile;
    }
    return nullptr;
}

void TakeOut(RoundState& round, Domino* tile)
{
    round.boneyard.remove(tile);
    for (PlayerRecord& player : round.players) player.hand.remove(tile);
}

void GiveHand(RoundState& round, int player, std::initializer_list<std::pair<int, int>> tiles)
{
    for (const auto& [a, b] : tiles) {
        Domino* tile = FindTile(round, a, b);
        TakeOut(round, tile);
        tile->state = DominoState::InHand;
        tile->owner = player;
        round.players[player].hand.push_back(tile);
    }
    int pips = 0;
    for (const Domino* tile : round.players[player].hand) pips += tile->a + tile->b;
    round.players[player].pipsInHand = pips;
}

Domino* LayOnBoard(RoundState& round, int a, int b, float x, float z, float angle)
{
    Domino* tile = FindTile(round, a, b);
    TakeOut(round, tile);
    tile->angle = angle;
    round.board.PlaceDomino(tile, x, z);
    return tile;
}

namespace {
void Record(RoundSound sound, void* context)
{
    static_cast<SoundLog*>(context)->sounds.push_back(sound);
}
} // namespace

void SoundLog::Attach(RoundState& round)
{
    round.soundHook = Record;
    round.soundContext = this;
}
