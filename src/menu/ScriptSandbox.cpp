// The interpreter the menu script runs in: every allocation under a byte
// limit, an instruction budget and a budget of the script's own CPU time
// kept by a hook, a stop on a termination request, and the run itself with
// its error line and how it ended.
#include "ScriptLoader.h"

#include <lua.hpp>

#include <algorithm>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <FileReport.h>
#include <NativePath.h>
#include <Process.h>
#include <RegularFile.h>
#include <StartWork.h>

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
bool requestedBeforeStart = false;
// What cut the run under way, set where its error is raised: the script
// cannot catch an error (it is given no pcall), so the first one ends it.
ScriptEnd cutBy = ScriptEnd::kRanToEnd;
std::string cutText;

// The script's own work, which its time budget counts: the CPU time of the
// thread since the script began, less the CPU time the start's budget
// charged meanwhile (its host calls' reading, bounded by that budget). A
// stopped or paused process, or one waiting for a core, does no work. The
// CPU clock costs a system call and the monotonic clock none; a thread
// takes no more CPU time than the time that passes, so the CPU clock is
// read only once a millisecond of the monotonic clock has passed since its
// last reading: the budget is passed by at most that millisecond.
struct ScriptClock {
    uint64_t cpuAtStart = 0;
    uint64_t chargedAtStart = 0;  // StartWorkUsedNs when the script began
    uint64_t nextReadNs = 0;      // the monotonic time of the next reading
    bool spent = false;
};
ScriptClock scriptClock;

constexpr uint64_t kCpuClockEveryNs = 1000 * 1000;

uint64_t ClockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

void StartScriptClock() {
    scriptClock = ScriptClock{};
    scriptClock.cpuAtStart = ClockNs(CLOCK_THREAD_CPUTIME_ID);
    scriptClock.chargedAtStart = StartWorkUsedNs();
    scriptClock.nextReadNs = ClockNs(CLOCK_MONOTONIC);
}

uint64_t ScriptWorkNs() {
    const uint64_t cpu = ClockNs(CLOCK_THREAD_CPUTIME_ID) - scriptClock.cpuAtStart;
    const uint64_t charged = StartWorkUsedNs();
    const uint64_t reading = charged > scriptClock.chargedAtStart ? charged - scriptClock.chargedAtStart : 0;
    return cpu > reading ? cpu - reading : 0;
}

bool TimeBudgetSpent() {
    if (scriptClock.spent) return true;
    const uint64_t now = ClockNs(CLOCK_MONOTONIC);
    if (now < scriptClock.nextReadNs) return false;
    scriptClock.nextReadNs = now + kCpuClockEveryNs;
    const uint64_t budgetNs = uint64_t(scriptTimeBudget.count()) * 1000000u;
    scriptClock.spent = ScriptWorkNs() > budgetNs;
    return scriptClock.spent;
}

// Raises the error that cuts the script, noting why.
int Cut(lua_State* L, ScriptEnd why, const char* reason) {
    cutBy = why;
    cutText = reason;
    return luaL_error(L, "%s", reason);
}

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

// Cuts the script (with its error line) when a termination request came
// while it ran or its time budget is spent. A script started after the
// request (by a size change, which runs to its end; the start-up stops
// between its steps) runs as usual: the shipped one takes milliseconds,
// and the process's watchdog bounds any other.
void CutWhenDue(lua_State* L) {
    if (!requestedBeforeStart && TerminationRequested()) {
        Cut(L, ScriptEnd::kCutByEndRequest, "the script was stopped: the game was asked to end");
    }
    if (!TimeBudgetSpent()) return;
    char text[96];
    std::snprintf(text, sizeof text, "the script runs past its time budget of %d ms of CPU time",
                  static_cast<int>(scriptTimeBudget.count()));
    Cut(L, ScriptEnd::kCutByBudget, text);
}

// Cuts the script when CutWhenDue does or past its instruction budget.
void KeepBudgets(lua_State* L, lua_Debug*) {
    CutWhenDue(L);
    scriptInstructions += kHookInterval;
    if (scriptInstructions < instructionBudget) return;
    char text[96];
    std::snprintf(text, sizeof text, "the script runs too long: past its %lld million instructions",
                  instructionBudget / 1000000);
    Cut(L, ScriptEnd::kCutByBudget, text);
}

// Every host function is called through this, its index in kHostFunctions
// as the closure's one upvalue. The hook runs every kHookInterval
// instructions, which a loop of host calls spends only every few dozen
// calls: a call that reads a picture, a model or a font for a second would
// let the loop run a minute past its budget (a font's, which the start's
// budget does not charge). So each call first looks at the budget and the
// termination request itself and, past either, cuts the script (the line
// names the script's line that made the call) instead of starting its
// work. Nothing here has a destructor for the error's long jump to skip.
int CallHostFunction(lua_State* L) {
    CutWhenDue(L);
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

ScriptRun RunChunk(MenuManager3D* manager, const char* source, size_t size, const char* chunkName, bool sourceMissing) {
    ScriptLoaderState& s = S();
    s.manager = manager;
    s.renderer = manager ? manager->GetRenderer() : nullptr;
    ScriptMemory memory;
    lua_State* L = lua_newstate(LimitedAllocate, &memory);
    if (!L) {
        std::fprintf(stderr, "Error Initialisation LUA \n");
        ResetLoader();
        return ScriptRun{};
    }
    for (int i = 0; i < kHostFunctionCount; ++i) {
        lua_pushinteger(L, i);
        lua_pushcclosure(L, CallHostFunction, 1);
        lua_setglobal(L, kHostFunctionNames[i]);
    }
    scriptInstructions = 0;
    cutBy = ScriptEnd::kRanToEnd;
    cutText.clear();
    StartScriptClock();
    requestedBeforeStart = TerminationRequested() != 0;
    ResetAnimationMemory();
    lua_sethook(L, KeepBudgets, LUA_MASKCOUNT, kHookInterval);
    ScriptRun run;
    run.end = ScriptEnd::kRanToEnd;
    if (sourceMissing) {
        run.end = ScriptEnd::kStoppedOnError;
        ReportFileLinef("error: cannot open %s", chunkName);
    } else {
        // Text chunks only: a precompiled chunk can break the interpreter's
        // own invariants, so only source is accepted.
        const std::string name = std::string("@") + chunkName;
        int status = luaL_loadbufferx(L, source, size, name.c_str(), "t");
        if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
        if (status != LUA_OK) {
            run.end = cutBy != ScriptEnd::kRanToEnd ? cutBy : ScriptEnd::kStoppedOnError;
            if (run.end != ScriptEnd::kStoppedOnError) run.cut = cutText;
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
    return run;
}

}  // namespace script_host

ScriptRun RunMenuScript(MenuManager3D* manager, const char* scriptPath) {
    std::string source;
    const int read = scriptPath ? ReadRegularFile(NativePath(scriptPath).c_str(), kMaxScriptFileBytes, &source) : -1;
    // A refused file has had its line; only a missing one is reported here.
    return RunChunk(manager, source.data(), source.size(), scriptPath ? scriptPath : "", read == -1);
}
