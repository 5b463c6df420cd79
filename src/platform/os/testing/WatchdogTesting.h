// Test controls of the shut-down's watchdog: its rules and readings run on
// values given to them, and what they judge by. The game never calls the
// controls (the watchdog runs the rules they stand for, WatchdogRules.h,
// and shares only these types); tests and fuzz targets reach them through
// kestrane_os_testing. The game reaches the watchdog through Process.h.
#pragma once

#include <atomic>
#include <cstddef>

// What a look reads of the shut-down, in nanoseconds. The counts are those
// of every thread of the process but the watchdog's own (the game's, the
// libraries', the renderer's), summed from look to look so that a thread
// that has ended keeps what it had.
struct ShutDownReading {
    long long wall = 0;           // CLOCK_MONOTONIC, which goes on while a write blocks
    long long cpu = 0;            // the CPU time the threads have had
    long long runQueueWait = 0;   // the time they have waited ready to run, on a core's queue
    long long serverWork = 0;     // the local X server's time on a core and waiting for one
    unsigned long steps = 0;      // the steps NoteShutDownProgress has counted
    bool runnable = false;        // one of the threads can run now (on a core or waiting for one)
    bool serverRunnable = false;  // the X server can run now (not stopped, not asleep)
};

// The rule that ends a shut-down (Process.h says each).
enum class OverdueRule { None, Blocked, Spinning, Bound };

// The watchdog looks every kLookNs. A look that comes more than
// kLateLookNs after the one before came late because the whole process, or
// the machine, was paused (a cgroup freezer, a virtual machine's host):
// nothing of the shut-down ran meanwhile, so only kLateLookNs of it counts.
constexpr long long kLookNs = 100LL * 1000000LL;
constexpr long long kLateLookNs = 2 * kLookNs;

// A look between which the threads and the X server ran or waited for
// their turn less than this share of the time counted, or at which none of
// them can run, is one of a blocked shut-down. A thread that can run spends
// the whole look either way, and can run at its end; a blocked one is on a
// run queue only while a signal or a wait that looks at a flag every 20 ms
// wakes it, which on a loaded host may be tens of milliseconds, and is
// asleep again at the next look.
constexpr long long kLivelyShareDivisor = 4;

// The grace's state, in nanoseconds, from one reading to the next: written
// by the handlers (the request's, the continue's, each look's), read by
// TerminationGraceLeftMs on any thread; lock-free for them. "Counted" time
// is the wall clock's steps between looks, each at most kLateLookNs.
struct GraceState {
    std::atomic<long long> counted{0};         // counted time since the request, or the last continue
    std::atomic<long long> livelyAt{0};        // counted time at the last look that saw a step or work
    std::atomic<long long> bounded{0};         // counted time in which the threads waited for no core
    std::atomic<long long> stepCpu{0};         // CPU clock: at the last step (or the grace's start)
    std::atomic<long long> lastLookWall{0};    // wall clock at the previous look
    std::atomic<long long> lastLookCpu{0};     // CPU clock at the previous look
    std::atomic<long long> lastLookWait{0};    // the run queues' wait at the previous look
    std::atomic<long long> lastLookServer{0};  // the X server's work at the previous look
    std::atomic<unsigned long> stepsSeen{0};   // the step count at the previous look
};
static_assert(std::atomic<long long>::is_always_lock_free, "the handlers write it");
static_assert(std::atomic<unsigned long>::is_always_lock_free, "the handlers write it");

// The rules, on readings given to them: a request or a continue starts the
// grace whole at `now`; each look judges `now` against the state and keeps
// it for the next; what is left is that of the rule that would end the
// shut-down first, were it from `now` on to take no step and no CPU time
// (or all of one core). Async-signal-safe.
void WatchdogStartGrace(GraceState* grace, const ShutDownReading& now);
OverdueRule WatchdogJudgeLook(GraceState* grace, const ShutDownReading& now);
long long WatchdogGraceLeft(const GraceState& grace, const ShutDownReading& now);

// What /proc gives of one thread (or the X server's process) at a read:
// its time on a core and waiting on a run queue (schedstat's first two
// numbers, -1 when unreadable), and whether it can run now (its state is R).
struct TaskCounts {
    long long run = -1;
    long long wait = -1;
    bool runnable = false;
};

// What the reads keep of one thread from one read to the next.
struct KeptTask {
    int id = 0;
    long long run = 0;         // the kernel's time on a core at the last read
    long long kernelWait = 0;  // the kernel's wait at the last read
    long long wait = 0;        // the wait as counted: at least the kernel's
    bool runnable = false;
};

// A thread's time on a core and waiting for one between two reads.
struct TaskShare {
    long long run = 0;
    long long wait = 0;
};

// Folds a thread's counts now into what was kept of it at the read
// `sinceLastRead` ns before (a thread first seen has `kept` zeroed), and
// returns its share of the time between. The kernel adds a thread's wait
// for a core only once it gets one, so a thread that could run at both reads
// and had no turn between them has waited the whole time though its count
// stands still: that time is counted as waited, and the kernel's count,
// once it catches up, adds only what goes beyond it. Async-signal-safe.
TaskShare WatchdogFoldTaskCounts(KeptTask* kept, const TaskCounts& now, long long sinceLastRead);

// What the reads take of one thread or process, from its /proc files
// (schedstat and stat). Open, read and close only, so async-signal-safe.
TaskCounts WatchdogReadTaskCounts(const char* schedstatPath, const char* statPath);

// The same from the files' text: schedstat's ("<run> <wait> <slices>") and
// stat's ("<pid> (<name>) <state> ..."). Counts of -1 when the first is not
// two numbers.
TaskCounts WatchdogParseTaskCounts(const char* schedstat, std::size_t schedstatLength, const char* stat,
                                   std::size_t statLength);

// The process id an X server's lock file (/tmp/.X<display>-lock) holds, as
// decimal digits after spaces and before a newline; 0 when it holds
// anything else.
long WatchdogParseServerLock(const char* text, std::size_t length);
