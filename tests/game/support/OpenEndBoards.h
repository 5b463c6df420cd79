// What the suites that lay tiles on the board's open ends share: the keys
// that choose the camera's views, and boards dealt again for each end, one
// laid by the suite and the others stopped simulated rounds, and the
// placement the human makes on an end.
#pragma once

#include <SDL/SDL.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "RoundCamera.h"
#include "RoundFixture.h"
#include "RoundInput.h"
#include "RoundSimulator.h"
#include "RoundViewRig.h"

struct PresetCase {
    const char* name;
    SDLKey key;
    int preset;      // the preset in force before the key
    float turnedBy;  // the camera turned this far before the key
};

// F6, F7 and F8 choose a view; then `back`, an F5 case, which returns to the
// chosen one after the camera was turned.
inline std::vector<PresetCase> PresetKeys(const PresetCase& back) {
    return {{"F6", SDLK_F6, 2, 0.0f}, {"F7", SDLK_F7, 1, 0.0f}, {"F8", SDLK_F8, 1, 0.0f}, back};
}

// The view chosen through its key in one pass of the round's update.
inline void PressPresetKey(RoundState& round, RoundView& view, const PresetCase& c) {
    round.camera.cameraPreset = c.preset;
    ApplyCameraPreset(round.camera);
    round.camera.cameraAzimuth += c.turnedBy;
    PlaceCamera(round.camera);
    PushKeyUp(c.key);
    UpdateGame(view);
}

// The first of `placements` the human can make without ending the round
// (the computer's last tile stays: an empty hand would end it), its tile put
// into the human's hand; null when there is none.
inline const Placement* HumansPlacement(RoundState& round, const std::vector<Placement>& placements) {
    const auto& computers = round.players[1].hand;
    for (const Placement& p : placements) {
        if (computers.size() == 1 && computers.front() == p.tile) continue;
        Domino* tile = p.tile;
        if (!(tile->state == DominoState::InHand && tile->owner == 0)) GiveHand(round, 0, {{tile->a, tile->b}});
        return &p;
    }
    return nullptr;
}

// Deals board after board on one round. The shuffle exchanges the values of
// the records: the same seed deals the same round only from the same order,
// so each deal starts from the order the set was built in.
class BoardDealer {
public:
    void KeepSetOrder(const RoundState& round) {
        for (const Domino& tile : round.dominoes) setOrder.emplace_back(tile.a, tile.b);
    }

    // Board 0 is laid by `layByHand`; the others are simulated rounds (the
    // board number is the seed) stopped with 4 to 16 tiles laid. The human
    // is to play; false when the round ended sooner.
    template <class LayByHand> bool Deal(RoundState& round, int board, LayByHand layByHand) const {
        for (size_t i = 0; i < setOrder.size(); ++i) {
            round.dominoes[i].a = setOrder[i].first;
            round.dominoes[i].b = setOrder[i].second;
        }
        round.dragAngle = 0.0f;
        if (board == 0) {
            layByHand(round);
        } else {
            SimulationOptions options;
            options.seed = static_cast<std::uint64_t>(board);
            options.stopWhenPlaced = 4 + board % 13;
            if (!SimulateRound(round, options).stopped) return false;
        }
        round.state = GameState::Game;
        round.currentPlayer = 0;
        round.selected = nullptr;
        round.cpuDecided = 0;
        return true;
    }

private:
    std::vector<std::pair<int, int>> setOrder;  // the tiles' values as the set was built
};
