// The menu script: a Lua chunk run once per manager, whose only way to build
// the menus is the 26 host functions it is given. The loader's state lives
// in ScriptLoaderState.h, the menu library's own.
#pragma once

class MenuManager3D;

// Runs the script file for the manager: registers the host functions, runs
// the chunk under an instruction budget, a time budget and a memory limit,
// stopping it on a termination request that comes meanwhile (a script
// error, running too long, a termination request or out of memory included,
// is written as "error: %s\n" on the standard error stream and ends the
// run; what was built stays) and resets the loader. False only when no Lua
// state could be opened.
bool RunMenuScript(MenuManager3D* manager, const char* scriptPath);
