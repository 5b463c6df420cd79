// The menu script: a Lua chunk run once per manager, whose only way to build
// the menus is the 26 host functions it is given. The loader's state lives
// in ScriptLoaderState.h, the menu library's own.
#pragma once

#include <string>

class MenuManager3D;

// How a run of the menu script ended.
enum class ScriptEnd {
    kNoInterpreter,    // no Lua state could be opened: nothing ran
    kRanToEnd,         // the chunk ran to its last line
    kStoppedOnError,   // the script's own error: its file missing, its syntax,
                       // a call that failed, its memory or its animations'
    kCutByBudget,      // its time or instruction budget ran out
    kCutByEndRequest,  // a termination request came while it ran
};

struct ScriptRun {
    ScriptEnd end = ScriptEnd::kNoInterpreter;
    // What cut the script, as its error line says it ("the script runs past
    // its time budget of 10000 ms of CPU time"); empty unless it was cut.
    std::string cut;
};

// Runs the script file for the manager: registers the host functions, runs
// the chunk under an instruction budget, a time budget and a memory limit,
// stopping it on a termination request that comes meanwhile (a script
// error, running too long, a termination request or out of memory included,
// is written as "error: %s\n" on the standard error stream and ends the
// run; what was built stays) and resets the loader.
//
// The time budget counts the script's own work: the CPU time of the thread
// that runs it, less the reading its host calls do inside the start's
// reading spans while the start's budget is open (StartWork.h), which that
// budget charges and bounds. Time in which the process is stopped, paused
// or waits for a core is no work and is not counted.
ScriptRun RunMenuScript(MenuManager3D* manager, const char* scriptPath);
