#include "StateLoop.h"

#include "GameEnd.h"

#include <SDL/SDL.h>
#include <unistd.h>

#include <D3D9Video.h>
#include <FileReport.h>
#include <NativePath.h>
#include <PlayerFolders.h>
#include <RegularFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Game.h"
#include "GameInit.h"
#include "MenuState.h"
#include "ProgressLog.h"
#include "Process.h"
#include "WindowIcon.h"
#include "windows.h"

// The version the build gives; a build without one says so.
#ifndef KESTRANE_VERSION
#define KESTRANE_VERSION "(version not given by the build)"
#endif

const char* const kHelpPagePath = ".\\html\\ar01s04s03.html";

StateOps StateTable[kGameStateCount] = {
    {UpdateMenu, RenderMenu},
    {UpdateGameState, RenderGameState},
    {UpdateStartRoundState, RenderStartRoundState},
    {UpdateEndRoundState, RenderEndRoundState},
};
static_assert(static_cast<int>(GameState::EndRound) + 1 == kGameStateCount, "one entry per GameState");

int endedOnFailure = 0;

namespace {

// The help page goes to the opener only as a regular file, by the rule every
// opener of an outside file keeps: a FIFO there would leave the opener (a
// browser) waiting for a writer for ever, and a device or a folder holds no
// page. A refused page has its line from the check; a page that cannot be
// opened at all gets the line ShellExecuteA gives a missing file.
void OpenHelpPage() {
    const std::string page = NativePath(kHelpPagePath);
    FileIdentity identity;
    const int known = RegularFileIdentity(page.c_str(), &identity);
    if (known == 1) {
        ShellExecuteA(nullptr, "open", kHelpPagePath, nullptr, nullptr, SW_SHOWNORMAL);
    } else if (known == -1) {
        ReportFileLinef("%s cannot be opened: %s", kHelpPagePath,
                        errno == ENOENT || errno == ENOTDIR ? "it does not exist" : std::strerror(errno));
    }
}

}  // namespace

void EndGameOnFailure() {
    endedOnFailure = 1;
    game.quit = 1;
}

namespace {

int passIdle = 0;

// One refresh of a 60 Hz display: an idle pass still comes once a refresh,
// so the frame timer keeps measuring steps of a drawn frame's length (the
// step does not jump when drawing resumes) and the menus' clock runs on.
constexpr Uint32 kIdleWaitMs = 16;
// How often the wait looks for input: what it brings is drawn within the
// refresh, at a cost of a few hundred cheap wake-ups a second.
constexpr Uint32 kIdleSliceMs = 2;

// Returns once an event is waiting or the refresh has passed.
void WaitForInputOrRefresh() {
    const Uint32 start = SDL_GetTicks();
    SDL_Event event;
    for (;;) {
        SDL_PumpEvents();
        if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0) return;
        if (SDL_GetTicks() - start >= kIdleWaitMs || TerminationRequested() != 0) return;
        SDL_Delay(kIdleSliceMs);
    }
}

}  // namespace

void MarkPassIdle() { passIdle = 1; }

int RunStatePass() {
    const int state = static_cast<int>(game.round.state);
    // A state outside the table would index past it: treat it as the menus.
    const StateOps& ops = StateTable[state >= 0 && state < kGameStateCount ? state : 0];
    passIdle = 0;
    if (ops.update() != 0) {
        ops.render();
        return 1;
    }
    if (passIdle != 0) WaitForInputOrRefresh();
    return 0;
}

// A termination request from outside (SIGTERM, Ctrl+C, a closed terminal,
// Ctrl+\): closing the window does not end the game, so this is how a
// script or a terminal stops it. The loop then ends as after the quit button.
void RunGame() {
    while (game.quit == 0 && TerminationRequested() == 0) RunStatePass();
    LogProgress("- End Game:");
    LogProgress("- Quit:");
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line{1, 1, CommandAction::Play, nullptr};
    bool windowedAsked = false;
    bool fullScreenAsked = false;
    for (int n = 1; n < argc && argv != nullptr && argv[n] != nullptr; ++n) {
        const char* argument = argv[n];
        if (std::strcmp(argument, "-windowed") == 0) {
            windowedAsked = true;
        } else if (std::strcmp(argument, "-nologo") == 0) {
            line.showIntro = 0;
            fullScreenAsked = true;
        } else if (std::strcmp(argument, "-fullscreen") == 0) {
            fullScreenAsked = true;
        } else if (line.action == CommandAction::Play) {
            // The first that is not a way to play decides.
            if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
                line.action = CommandAction::Help;
            } else if (std::strcmp(argument, "--version") == 0) {
                line.action = CommandAction::Version;
            } else {
                line.action = CommandAction::Refuse;
                line.refused = argument;
            }
        }
    }
    // Full screen when asked for (by -nologo too, which alone starts full
    // screen), unless a window is asked for as well.
    line.windowed = windowedAsked || !fullScreenAsked ? 1 : 0;
    return line;
}

namespace {

constexpr char kUsage[] = "Usage: kestrane [-windowed | -fullscreen] [-nologo]\n"
                          "       kestrane --help | --version\n"
                          "\n"
                          "Kestrane, a 3D dominoes game.\n"
                          "\n"
                          "  -windowed    play in a window (without an argument, too)\n"
                          "  -fullscreen  play full screen, after the intro\n"
                          "  -nologo      play without the intro, full screen unless -windowed is given\n"
                          "  -h, --help   print this help and end\n"
                          "  --version    print the name and the version and end\n";

// Where this copy keeps what it reads and each player's files, as the start
// would choose them: nothing is created or written.
std::string FoldersText() {
    const GameFolders folders = ChooseGameFolders(RunningProgramFolder(), SystemFolderLookup());
    std::string text = "\nFolders:\n";
    if (folders.mode == RunMode::Portable) {
        text += "  This copy is portable: it reads and writes everything in " + folders.dataFolder + "\n";
    } else {
        text += "  data (read only)        " + folders.dataFolder + "\n";
        text += "  config.ini, the names   " + folders.configFolder + "\n";
        text += "  save/, captures/        " + folders.dataHome + "\n";
        text += "  game.log                " + folders.stateFolder + "\n";
        text += "  (from $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_STATE_HOME when set and absolute,\n"
                "  else ~/.config, ~/.local/share and ~/.local/state)\n";
    }
    text += "  [Path] GamePath in config.ini names another folder for all of the player's files\n"
            "  (a leading ~ or $HOME is the home folder).\n";
    return text;
}

}  // namespace

int AnswerCommandLine(const CommandLine& line) {
    switch (line.action) {
    case CommandAction::Play:
        return -1;
    case CommandAction::Help:
        std::fputs(kUsage, stdout);
        std::fputs(FoldersText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandAction::Version:
        std::printf("Kestrane %s\n", KESTRANE_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandAction::Refuse:
        std::fprintf(stderr, "kestrane: unknown argument '%s'\n%s", line.refused ? line.refused : "", kUsage);
        return kUsageStatus;
    }
    return -1;
}

namespace {

// A game that lost its display ends in failure: it could not go on.
constexpr int kDisplayLostStatus = 1;

// Start-up and the game's loop. Our code throws nothing, but the library's
// operator new does when memory runs out: the game then stops with a line
// and a failure status, through the same shut-down.
int StartAndRun(int windowed) {
    int started = 0;
    try {
        started = InitGame(windowed);
        if (started == 1) RunGame();
    } catch (const std::bad_alloc&) {
        std::fputs("Out of memory: the game stops\n", stderr);
        endedOnFailure = 1;
    }
    return started;
}

// The game's end when its X display went away under it (the server ended):
// what the shut-down can do without the display. The end is asked for as a
// termination request asks, so that the screenshot under way is finished
// and those still waiting are dropped with one line counting them, and the
// watchdog bounds the rest; then the log says why the game ended, and the
// process ends with a failure status. Everything else the shut-down would
// release goes through the display, and the process's end releases it. A
// second call comes from a step below that reached the display after all.
[[noreturn]] void EndWithoutDisplay() {
    static int ending = 0;
    if (ending++ != 0) _exit(kDisplayLostStatus);
    RequestTerminationFromWithin();
    std::fputs("The X display was lost: the game ends without its window\n", stderr);
    game.engine.FinishScreenshots();
    LogProgress("- Display lost: the game ends");
    std::fflush(nullptr);
    _exit(kDisplayLostStatus);
}

}  // namespace

int KestraneMain(int argc, char** argv) {
    const CommandLine line = ParseCommandLine(argc, argv);
    // --help, --version and an unknown argument end here: no window, no
    // file, no help page.
    if (const int answered = AnswerCommandLine(line); answered >= 0) return answered;
    game.showIntro = line.showIntro;
    // Every file the game reads is named from its data folder, and each
    // player's files go where PlayerFolders chose; when the program's folder
    // cannot be entered (its line says why), the game tries the folder it was
    // started in.
    EnterGameFolders();
    // Before SDL_Init, which leaves a signal it would catch alone when the
    // program already handles it: SDL would turn SIGTERM and SIGINT into a
    // window-close event (ignored by the game) and SIGQUIT into an exit that
    // skips the game's shut-down. Its start-up may already write to the
    // error stream, which can be a pipe.
    CatchTerminationSignals();
    D3D9SetDisplayLostHandler(EndWithoutDisplay);

    // The Windows driver the game names ("windib") does not exist on this
    // system: the rendering layer chooses the one that gives OpenGL.
    D3D9ChooseVideoDriver();
    // Everything but audio: the game never opens the audio device, and
    // SDL's audio start-up alone opens the system's default one to try its
    // drivers (ALSA's lines on the error stream where it has no card).
    if (SDL_Init(SDL_INIT_EVERYTHING & ~SDL_INIT_AUDIO) < 0) {
        std::fprintf(stderr, "Can't initialize SDL: %s\n", SDL_GetError());
        D3D9ExplainVideoStartFailure();
        return 1;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_WM_SetCaption("Kestrane", nullptr);
    SetWindowIcon();
    SDL_EnableUNICODE(1);

    const int started = StartAndRun(line.windowed);
    FreeGame();

    SDL_EnableUNICODE(0);
    SDL_Quit();
    OpenHelpPage();
    // The reason of a failed initialisation is already on the error stream;
    // a start-up stopped by a termination request is a normal end.
    return started != 0 && endedOnFailure == 0 ? 0 : 1;
}
