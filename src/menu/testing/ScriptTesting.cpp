// The menu script's test controls, compiled into kestrane_menu_testing only,
// so that the game carries none of them.
#include "ScriptTesting.h"

#include "ScriptLocal.h"

using namespace script_host;

ScriptRun RunMenuScriptText(MenuManager3D* manager, const std::string& source, const char* chunkName) {
    return RunChunk(manager, source.data(), source.size(), chunkName ? chunkName : "?", false);
}

size_t ScriptMemoryLimit() { return kScriptMemoryLimit; }

size_t ScriptMemoryPeak() { return lastScriptPeak; }

void SetScriptInstructionBudget(int millions) { instructionBudget = (millions > 0 ? millions : 1) * 1000000LL; }

void SetScriptTimeBudget(int milliseconds) {
    scriptTimeBudget = milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : kScriptTimeBudget;
}
