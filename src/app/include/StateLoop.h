// The program's entry and its one loop: each pass runs the update of the
// current application state and, when the update asks for it, that state's
// render.
#pragma once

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

// The first command-line argument's choice.
struct CommandLine {
    int windowed;
    int showIntro;
};
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The whole program: SDL, init, the loop, shut-down and the help page.
// The process's exit status: 0 after the quit button or a termination
// signal, 1 when SDL could not start or the initialisation failed.
int KestraneMain(int argc, char** argv);

// Ends the game after a fault it cannot run on from (a size change whose
// rebuild failed): the loop stops after this pass and the exit status is 1.
void EndGameOnFailure();
int GameEndedOnFailure();

// Non-zero once SIGTERM or SIGINT asked the game to end. The state loop and
// the frame loops of the intro and the splash picture all end on it.
int TerminationRequested();

// The help page opened after every run.
extern const char* const kHelpPagePath;

// The round's states, bound to the round screens.
int UpdateGameState();
void RenderGameState();
int UpdateStartRoundState();
void RenderStartRoundState();
int UpdateEndRoundState();
void RenderEndRoundState();
