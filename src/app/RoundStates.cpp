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

int UpdateGameState() { return RunUpdate(UpdateGame); }
void RenderGameState() { RenderGame(game.view); }
int UpdateStartRoundState() { return RunUpdate(UpdateStartRound); }
void RenderStartRoundState() { RenderStartRound(game.view); }
int UpdateEndRoundState() { return RunUpdate(UpdateEndRound); }
void RenderEndRoundState() { RenderEndRound(game.view); }
