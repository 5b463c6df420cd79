// The program's entry and its one loop: each pass runs the update of the
// current application state and, when the update asks for it, that state's
// render.
#pragma once

#include <Process.h>

// The update (non-zero: draw this pass) and render of one application state.
struct StateOps {
    int (*update)();
    void (*render)();
};

// Indexed by GameState: menus, round in play, start screen, end screen.
const int kGameStateCount = 4;
extern StateOps StateTable[kGameStateCount];

// Runs passes until Game::quit is set, then writes the two closing log lines.
void RunGame();

// One pass of the loop: the current state's update and, when it asks for
// it, that state's render. 1 when the pass drew a frame. A pass whose update
// marked it idle draws nothing and waits for input, or at most one refresh,
// instead of coming round again at once.
int RunStatePass();

// Called by an update that returns 0 because the frame on screen is still
// the one it would draw.
void MarkPassIdle();

// What the command line asks for: to play (in a window, or full screen,
// with the intro or without), or only an answer.
enum class CommandAction {
    Play,
    Help,     // --help or -h: the usage and the folders on stdout
    Version,  // --version: the name and the version on stdout
    Refuse,   // an argument the game does not know: the usage on stderr
};
struct CommandLine {
    int windowed;
    int showIntro;
    CommandAction action;
    const char* refused;  // the unknown argument, for Refuse
};

// Every argument counts: -windowed plays in a window, -nologo without the
// intro, -fullscreen full screen; -nologo or -fullscreen without -windowed
// plays full screen, and no argument in a window with the intro. The first
// argument that is none of these decides the action.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The exit status of an unknown argument, as command-line tools give.
constexpr int kUsageStatus = 2;

// Answers a command line that does not play (its text, on stdout or
// stderr) and returns the exit status: 0, or kUsageStatus for an unknown
// argument, or 1 when stdout could not be written. -1 for one that plays.
// Nothing is started, created or written.
int AnswerCommandLine(const CommandLine& line);

// The whole program: SDL, init, the loop, shut-down and the help page.
// The process's exit status: 0 after the quit button or a termination
// signal, 1 when SDL could not start or the initialisation failed.
int KestraneMain(int argc, char** argv);

// Ends the game after a fault it cannot run on from (a size change whose
// rebuild failed): the loop stops after this pass and the exit status is 1.
void EndGameOnFailure();

// TerminationRequested() (Process.h), non-zero once a termination signal
// asked the game to end: the state loop and the frame loops of the intro and
// the splash picture end on it, the start-up stops at its next step, and
// below them the picture loader, the menu script and the mesh renderer stop.

// The help page opened after every run.
extern const char* const kHelpPagePath;

// The round's states, bound to the round screens.
int UpdateGameState();
void RenderGameState();
int UpdateStartRoundState();
void RenderStartRoundState();
int UpdateEndRoundState();
void RenderEndRoundState();
