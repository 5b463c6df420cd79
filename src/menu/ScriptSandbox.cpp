// The interpreter the menu script runs in: every allocation under a byte
// limit, an instruction budget and a time budget kept by a hook, a stop on a
// termination request, and the run itself with its error line.
#include "ScriptLoader.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <FileReport.h>
#include <NativePath.h>
#include <Process.h>
#include <RegularFile.h>

#include "MenuManager3D.h"
#include "ScriptLocal.h"

using namespace script_host;

namespace script_host {

// A script that loops for ever is stopped after this many millions of VM
// instructions (a menu script needs a few thousand).
const int kInstructionBudgetMillions = 100;
long long instructionBudget = kInstructionBudgetMillions * 1000000LL;
std::chrono::milliseconds scriptTimeBudget = kScriptTimeBudget;
size_t lastScriptPeak = 0;

}  // namespace script_host

namespace {

// The hook that keeps the budgets runs every this many instructions. Some
// instructions are slow (a concatenation of two 8 MB strings takes 0.6 ms),
// and a hook far apart would let thousands of them pass before a
// termination request or the time budget is looked at: at 100, even a run
// of the slowest the memory limit allows reaches the hook within a tenth of
// a second, and the hook's cost is lost in the instructions' own.
const int kHookInterval = 100;
// A script file longer than this is not read (one line naming it) and runs
// as an empty chunk: its bytes are read before the interpreter's memory
// limit can see them. The shipped script is 12 KB.
const size_t kMaxScriptFileBytes = size_t(4) << 20;
// The most of a script error's message its line shows; the interpreter's
// own messages take well under a hundred bytes.
const size_t kMaxErrorMessageBytes = 1024;

long long scriptInstructions = 0;
std::chrono::steady_clock::time_point scriptStart;
bool requestedBeforeStart = false;

struct ScriptMemory {
    size_t used = 0;
    size_t peak = 0;
};

// Lua's allocator contract: nsize 0 frees; otherwise a block of nsize bytes
// replaces ptr (osize bytes, or a type tag when ptr is null); a null result
// is an allocation failure, which the interpreter turns into its memory
// error. A shrink never fails: the old, larger block serves.
void* LimitedAllocate(void* userData, void* ptr, size_t osize, size_t nsize) {
    ScriptMemory* memory = static_cast<ScriptMemory*>(userData);
    const size_t held = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        memory->used -= held;
        return nullptr;
    }
    if (nsize > held && nsize - held > kScriptMemoryLimit - memory->used) return nullptr;
    void* block = std::realloc(ptr, nsize);
    if (!block) {
        if (nsize > held) return nullptr;
        block = ptr;
    }
    memory->used = memory->used - held + nsize;
    if (memory->used > memory->peak) memory->peak = memory->used;
    return block;
}

// The reason the script must stop now, or null: a termination request that
// came while it ran, or its time budget spent, the time its host calls took
// included. A script started after the request (by a size change, which
// runs to its end; the start-up stops between its steps) runs as usual: the
// shipped one takes milliseconds, and the process's watchdog bounds any
// other.
const char* StopReason(char* text, size_t size) {
    if (!requestedBeforeStart && TerminationRequested()) return "the script was stopped: the game was asked to end";
    if (std::chrono::steady_clock::now() - scriptStart <= scriptTimeBudget) return nullptr;
    std::snprintf(text, size, "the script runs past its time budget of %d ms",
                  static_cast<int>(scriptTimeBudget.count()));
    return text;
}

// Stops the script (with its error line) when StopReason says so or past
// its instruction budget.
void KeepBudgets(lua_State* L, lua_Debug*) {
    char text[96];
    if (const char* reason = StopReason(text, sizeof text)) luaL_error(L, "%s", reason);
    scriptInstructions += kHookInterval;
    if (scriptInstructions >= instructionBudget) luaL_error(L, "the script runs too long");
}

// Every host function is called through this, its index in kHostFunctions
// as the closure's one upvalue. The hook runs every kHookInterval
// instructions, which a loop of host calls spends only every few dozen
// calls: a call that reads a picture, a model or a font for a second would
// let the loop run a minute past its budget. So each call first looks at
// the deadline and the termination request itself and, past either, stops
// the script instead of starting its work. Nothing here has a destructor
// for the error's long jump to skip.
int CallHostFunction(lua_State* L) {
    char text[96];
    if (const char* reason = StopReason(text, sizeof text)) {
        return luaL_error(L, "%s", reason);  // named by the script's line that made the call
    }
    const lua_Integer index = lua_tointeger(L, lua_upvalueindex(1));
    return kHostFunctions[index](L);
}

void ResetLoader() {
    ScriptLoaderState& s = S();
    ClearCurrentObjects();
    s.manager = nullptr;
    s.renderer = nullptr;
    s.textureCache.clear();
    s.animation.Clear();
    s.track.Clear();
}

}  // namespace

namespace script_host {

bool RunChunk(MenuManager3D* manager, const char* source, size_t size, const char* chunkName, bool sourceMissing) {
    ScriptLoaderState& s = S();
    s.manager = manager;
    s.renderer = manager ? manager->GetRenderer() : nullptr;
    ScriptMemory memory;
    lua_State* L = lua_newstate(LimitedAllocate, &memory);
    if (!L) {
        std::fprintf(stderr, "Error Initialisation LUA \n");
        ResetLoader();
        return false;
    }
    for (int i = 0; i < kHostFunctionCount; ++i) {
        lua_pushinteger(L, i);
        lua_pushcclosure(L, CallHostFunction, 1);
        lua_setglobal(L, kHostFunctionNames[i]);
    }
    scriptInstructions = 0;
    scriptStart = std::chrono::steady_clock::now();
    requestedBeforeStart = TerminationRequested() != 0;
    ResetAnimationMemory();
    lua_sethook(L, KeepBudgets, LUA_MASKCOUNT, kHookInterval);
    if (sourceMissing) {
        ReportFileLinef("error: cannot open %s", chunkName);
    } else {
        // Text chunks only: a precompiled chunk can break the interpreter's
        // own invariants, so only source is accepted.
        const std::string name = std::string("@") + chunkName;
        int status = luaL_loadbufferx(L, source, size, name.c_str(), "t");
        if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
        if (status != LUA_OK) {
            size_t length = 0;
            const char* message = lua_tolstring(L, -1, &length);
            if (!message) message = "(no message)";
            // The message quotes the script's own text (the name of a global
            // it calls, the token near a syntax error), of any length up to
            // the script's size: its first kilobyte says why.
            const bool cut = length > kMaxErrorMessageBytes;
            std::fprintf(stderr, "error: %.*s%s\n", static_cast<int>(std::min(length, kMaxErrorMessageBytes)), message,
                         cut ? " [...]" : "");
        }
    }
    lua_close(L);
    lastScriptPeak = memory.peak;
    ResetLoader();
    return true;
}

}  // namespace script_host

bool RunMenuScript(MenuManager3D* manager, const char* scriptPath) {
    std::string source;
    const int read = scriptPath ? ReadRegularFile(NativePath(scriptPath).c_str(), kMaxScriptFileBytes, &source) : -1;
    // A refused file has had its line; only a missing one is reported here.
    return RunChunk(manager, source.data(), source.size(), scriptPath ? scriptPath : "", read == -1);
}
