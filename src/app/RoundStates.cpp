// The round's three states of the state loop, run by the round screens on
// the game object's view. The view carries its own screenshot counter; the
// game's one counter is handed over before each pass and taken back after.
#include "Game.h"
#include "RoundInput.h"
#include "RoundScreens.h"
#include "StateLoop.h"

namespace {

template <class Update>
int RunUpdate(Update update)
{
    game.view.screenshotCount = game.screenshotCount;
    game.view.menus = game.menu;
    const int result = update(game.view);
    game.screenshotCount = game.view.screenshotCount;
    return result;
}

} // namespace

int UpdateGameState() { return RunUpdate(UpdateGame); }
void RenderGameState() { RenderGame(game.view); }
int UpdateStartRoundState() { return RunUpdate(UpdateStartRound); }
void RenderStartRoundState() { RenderStartRound(game.view); }
int UpdateEndRoundState() { return RunUpdate(UpdateEndRound); }
void RenderEndRoundState() { RenderEndRound(game.view); }
