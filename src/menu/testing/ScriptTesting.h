// Test controls of the menu script: a script run from memory, the
// interpreter's budgets set, and its memory watched. The game never calls
// these; tests and fuzz targets reach them through kestrane_menu_testing.
#pragma once

#include <cstddef>
#include <string>

#include "ScriptLoader.h"

class MenuManager3D;

// Runs a script held in memory for the manager, as RunMenuScript runs a
// file; chunkName names it in messages.
ScriptRun RunMenuScriptText(MenuManager3D* manager, const std::string& source, const char* chunkName);

// The interpreter's memory limit, and the most memory the last script run
// held at once (bytes).
size_t ScriptMemoryLimit();
size_t ScriptMemoryPeak();
// The instruction budget of later runs, in millions of VM instructions (100
// unless set; the fuzz target runs scripts under a smaller one).
void SetScriptInstructionBudget(int millions);
// The time budget of later runs, in milliseconds of the script's own CPU
// time (10 s unless set; 0 or less sets it back). A script also stops at once on a termination
// request that comes while it runs.
void SetScriptTimeBudget(int milliseconds);
