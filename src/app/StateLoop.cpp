#include "StateLoop.h"

#include <SDL/SDL.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "Game.h"
#include "GameInit.h"
#include "MenuState.h"
#include "ProgressLog.h"
#include "windows.h"

const char* const kHelpPagePath = ".\\html\\ar01s04s03.html";

StateOps StateTable[kGameStateCount] = {
    {UpdateMenu, RenderMenu},
    {UpdateGameState, RenderGameState},
    {UpdateStartRoundState, RenderStartRoundState},
    {UpdateEndRoundState, RenderEndRoundState},
};
static_assert(static_cast<int>(GameState::EndRound) + 1 == kGameStateCount, "one entry per GameState");

namespace {

// A termination request from outside (SIGTERM, Ctrl+C): closing the window
// does not end the game, so this is how a script or a terminal stops it. The
// loop then ends as after the quit button.
volatile std::sig_atomic_t terminationRequested = 0;

void RequestTermination(int) { terminationRequested = 1; }

int endedOnFailure = 0;

} // namespace

void EndGameOnFailure()
{
    endedOnFailure = 1;
    game.quit = 1;
}

int GameEndedOnFailure() { return endedOnFailure; }

int TerminationRequested() { return terminationRequested != 0 ? 1 : 0; }

void RunGame()
{
    while (game.quit == 0 && terminationRequested == 0) {
        const int state = static_cast<int>(game.round.state);
        // A state outside the table would index past it: treat it as the menus.
        const StateOps& ops = StateTable[state >= 0 && state < kGameStateCount ? state : 0];
        if (ops.update() != 0) ops.render();
    }
    LogProgress("- End Game:");
    LogProgress("- Quit:");
}

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine line{1, 1};
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return line;
    if (std::strcmp(argv[1], "-windowed") == 0) return line;
    line.windowed = 0;
    line.showIntro = std::strcmp(argv[1], "-nologo") == 0 ? 0 : 1;
    return line;
}

int KestraneMain(int argc, char** argv)
{
    const CommandLine line = ParseCommandLine(argc, argv);
    game.showIntro = line.showIntro;

    // SDL chooses its own video driver here: the Windows driver the game
    // names ("windib") does not exist on this system.
    if (SDL_Init(SDL_INIT_EVERYTHING) < 0) {
        std::fprintf(stderr, "Can't initialize SDL: %s\n", SDL_GetError());
        return 1;
    }
    // SDL turns these signals into a window-close event, which the game ignores.
    std::signal(SIGTERM, RequestTermination);
    std::signal(SIGINT, RequestTermination);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_WM_SetCaption("Kestrane", nullptr);
    SDL_EnableUNICODE(1);

    const int started = InitGame(line.windowed);
    if (started != 0) RunGame();
    FreeGame();

    SDL_EnableUNICODE(0);
    SDL_Quit();
    ShellExecuteA(nullptr, "open", kHelpPagePath, nullptr, nullptr, SW_SHOWNORMAL);
    // The reason of a failed initialisation is already on the error stream.
    return started != 0 && endedOnFailure == 0 ? 0 : 1;
}
