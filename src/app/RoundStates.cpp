// The round's three states of the state loop, run by the round screens on
// the game object's view, which reads the game's members in place.
#include "Game.h"
#include "RoundInput.h"
#include "RoundScreens.h"
#include "StateLoop.h"

namespace {

template <class Update> int RunUpdate(Update update) {
    game.view.menus = game.menu;
    return update(game.view);
}

}  // namespace

// A pass where the frame on screen is what it would draw waits for input,
// as an idle menu's does; one where only the open ends' markers pulse
// draws them alone.
int UpdateGameState() {
    RunUpdate(UpdateGame);
    if (game.round.state == GameState::Game && AdvanceGameFrame(game.view) == 0) {
        MarkPassIdle();
        return 0;
    }
    return 1;
}
void RenderGameState() { RenderGameChanges(game.view); }
int UpdateStartRoundState() { return RunUpdate(UpdateStartRound); }
void RenderStartRoundState() { RenderStartRound(game.view); }
int UpdateEndRoundState() { return RunUpdate(UpdateEndRound); }
void RenderEndRoundState() { RenderEndRound(game.view); }
