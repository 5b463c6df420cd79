// The shut-down's watchdog inside the operating-system layer: what the
// termination signals' code (Process.cpp) starts it with, and the seam its
// tests read it through. Its public face (NoteShutDownProgress,
// CountThreadInShutDown, TerminationGraceLeftMs and the rules) is in
// Process.h; Watchdog.cpp holds it.
#pragma once

#include <atomic>

// What a look reads of the shut-down, in nanoseconds.
struct ShutDownReading {
    long long wall = 0;          // CLOCK_MONOTONIC, which goes on while a write blocks
    long long cpu = 0;           // the CPU time the watched threads have had
    long long runQueueWait = 0;  // the time they have waited ready to run, on a core's queue
    unsigned long steps = 0;     // the steps NoteShutDownProgress has counted
    bool runnable = false;       // one of them can run now (on a core or waiting for one)
};

// The rule that ends a shut-down (Process.h says each).
enum class OverdueRule { None, Blocked, Spinning, Bound };

// The grace's state, in nanoseconds, from one reading to the next: written
// by the handlers (the request's, the continue's, each look's), read by
// TerminationGraceLeftMs on any thread; lock-free for them.
struct GraceState {
    std::atomic<long long> start{0};          // wall clock: the request, or the last continue
    std::atomic<long long> lastLively{0};     // wall clock: the last look that saw a step or CPU time
    std::atomic<long long> stepCpu{0};        // CPU clock: at the last step (or the grace's start)
    std::atomic<long long> lastLookWall{0};   // wall clock at the previous look
    std::atomic<long long> lastLookCpu{0};    // CPU clock at the previous look
    std::atomic<long long> lastLookWait{0};   // the run queues' wait at the previous look
    std::atomic<unsigned long> stepsSeen{0};  // the step count at the previous look
};
static_assert(std::atomic<long long>::is_always_lock_free, "the handlers write it");
static_assert(std::atomic<unsigned long>::is_always_lock_free, "the handlers write it");

// The rules, on readings given to them: a request or a continue starts the
// grace whole at `now`; each look judges `now` against the state and keeps
// it for the next; what is left is that of the rule that would end the
// shut-down first, were it from `now` on to take no step and no CPU time
// (or all of one core). Async-signal-safe.
void StartGraceAt(GraceState* grace, const ShutDownReading& now);
OverdueRule JudgeLook(GraceState* grace, const ShutDownReading& now);
long long GraceLeftNanoseconds(const GraceState& grace, const ShutDownReading& now);

// What the looks read of one thread, from its /proc/<pid>/task/<tid> files:
// the time it has waited on a run queue (the second number of schedstat),
// or -1; whether it can run now (the state in stat is R). Open, read and
// close only, so async-signal-safe.
long long ReadRunQueueWait(const char* schedstatPath);
bool ReadRunnable(const char* statPath);

// At CatchTerminationSignals, on its thread: that thread watched, the lines
// made, SIGALRM's handler installed and the watchdog's thread started.
void PrepareWatchdog();
// In the request's handler: the grace's start, before the flag is set (so
// that whoever sees the flag sees it), then, after it, the looks begun.
void MarkTerminationRequest();
void StartWatchdog();
