// The program's entry and its one loop: each pass runs the update of the
// current application state and, when the update asks for it, that state's
// render.
#pragma once

// The update (non-zero: draw this pass) and render of one application state.
struct StateOps
{
    int (*update)();
    void (*render)();
};

// Indexed by GameState: menus, round in play, start screen, end screen.
extern StateOps StateTable[4];

// Runs passes until Game::quit is set, then writes the two closing log lines.
void RunGame();

// The first command-line argument's choice.
struct CommandLine
{
    int windowed;
    int showIntro;
};
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The whole program: SDL, init, the loop, shut-down and the help page.
// 1 after a run, 0 when SDL could not start.
int KestraneMain(int argc, char** argv);

// The help page opened after every run.
extern const char* const kHelpPagePath;

// The round's states, bound to the round screens.
int UpdateGameState();
void RenderGameState();
int UpdateStartRoundState();
void RenderStartRoundState();
int UpdateEndRoundState();
void RenderEndRoundState();
