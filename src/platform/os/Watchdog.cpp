// The shut-down's watchdog: from a termination request on, it looks at the
// shut-down every kWatchdogTickMs and ends the program by the rules
// Process.h gives. Its sections:
//   - the watched threads and what a look reads of them (/proc, CPU clocks);
//   - the rules, on readings given to them (the tests' seam);
//   - the grace started again after a stop (SIGCONT);
//   - the looks, on a thread of their own woken by a timer.
#include "Watchdog.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "ErrorStream.h"
#include "Process.h"

namespace {

// The looks come every kWatchdogTickMs, on CLOCK_MONOTONIC, which goes on
// while a write blocks, through a periodic POSIX timer (setitimer when no
// timer can be made). A shut-down that a loaded host gives little CPU is
// not cut for the time it waits for its turn: the time its threads wait
// ready to run, on a core's queue (the kernel's schedstat), counts as the
// CPU time they would have had.
constexpr long kWatchdogTickMs = 100;
// A look between which the shut-down's threads ran or waited for their turn
// less than this share of the wall-clock time, or at which none of them
// can run, is one of a blocked shut-down. A thread that can run spends the
// whole look either way, and can run at its end; a blocked one is on a run
// queue only while a signal or a wait that looks at a flag every 20 ms
// wakes it, which on a loaded host may be tens of milliseconds, and is
// asleep again at the next look.
constexpr long long kLivelyShareDivisor = 4;

constexpr long long kGraceNs = static_cast<long long>(kTerminationGraceSeconds) * 1000000000LL;
constexpr long long kBoundNs = static_cast<long long>(kTerminationBoundSeconds) * 1000000000LL;

// Made before any signal can arrive: the handler may only write them. One
// for each rule that ends a shut-down.
struct OverdueLine {
    char text[160];
    size_t length;
};
OverdueLine blockedLine = {};
OverdueLine spinningLine = {};
OverdueLine boundLine = {};

GraceState shutDown;

// Bumped by NoteShutDownProgress from any thread, read by the looks.
std::atomic<unsigned long> shutDownSteps{0};

// The threads whose time is the shut-down's: the one that caught the
// signals, which runs the shut-down, and those that said so (a thread the
// shut-down waits for). The libraries' own threads are left out: SDL's and
// the driver's wake now and then whatever the shut-down does, and would
// make a blocked one look as if it worked. Each slot's paths and clock are
// written before it is ready; each count keeps its last reading, so that a
// thread that has ended keeps what it had.
constexpr int kWatchedThreads = 8;
struct WatchedThread {
    std::atomic<clockid_t> clock;
    std::atomic<long long> lastCpu;
    std::atomic<long long> lastWait;
    std::atomic<int> ready;  // set once the rest is written
    char schedstat[48];      // its /proc/self/task/<tid>/schedstat
    char stat[48];           // its /proc/self/task/<tid>/stat
};
WatchedThread watched[kWatchedThreads];
std::atomic<int> watchedCount{0};  // slots taken
static_assert(std::atomic<clockid_t>::is_always_lock_free, "the handlers read it");

void WatchCallingThread() {
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0) return;
    const int slot = watchedCount.fetch_add(1);
    if (slot >= kWatchedThreads) return;
    WatchedThread& thread = watched[slot];
    std::snprintf(thread.schedstat, sizeof thread.schedstat, "/proc/self/task/%ld/schedstat",
                  static_cast<long>(gettid()));
    std::snprintf(thread.stat, sizeof thread.stat, "/proc/self/task/%ld/stat", static_cast<long>(gettid()));
    thread.clock.store(clock);
    thread.lastCpu.store(0);
    thread.lastWait.store(0);
    thread.ready.store(1);
}

// The sum over the watched threads of one count, `read` giving a thread's
// count now or -1. Each is kept at the most it has read: an ended thread
// cannot be read, and its number taken by a new one reads less.
// Async-signal-safe when `read` is.
template <class Read> long long SumOverWatched(std::atomic<long long> WatchedThread::*last, Read read) {
    long long total = 0;
    const int count = std::min(watchedCount.load(), kWatchedThreads);
    for (int i = 0; i < count; ++i) {
        WatchedThread& thread = watched[i];
        if (thread.ready.load() == 0) continue;
        long long reading = (thread.*last).load();
        const long long now = read(thread);
        if (now > reading) {
            reading = now;
            (thread.*last).store(reading);
        }
        total += reading;
    }
    return total;
}

long long CpuNanoseconds() {
    return SumOverWatched(&WatchedThread::lastCpu, [](const WatchedThread& thread) {
        timespec now = {};
        if (clock_gettime(thread.clock.load(), &now) != 0) return -1LL;
        return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    });
}

long long RunQueueWaitNanoseconds() {
    return SumOverWatched(&WatchedThread::lastWait,
                          [](const WatchedThread& thread) { return ReadRunQueueWait(thread.schedstat); });
}

bool AnyWatchedThreadRunnable() {
    const int count = std::min(watchedCount.load(), kWatchedThreads);
    for (int i = 0; i < count; ++i)
        if (watched[i].ready.load() != 0 && ReadRunnable(watched[i].stat)) return true;
    return false;
}

// The file's first bytes, up to `size` - 1 and ended by a zero; their count,
// or -1. Open, read and close only.
ssize_t ReadSmallFile(const char* path, char* text, size_t size) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    const ssize_t length = read(file, text, size - 1);
    close(file);
    text[length > 0 ? length : 0] = '\0';
    return length;
}

long long MonotonicNanoseconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

ShutDownReading ReadShutDown() {
    ShutDownReading now;
    now.wall = MonotonicNanoseconds();
    now.cpu = CpuNanoseconds();
    now.steps = shutDownSteps.load();
    now.runQueueWait = RunQueueWaitNanoseconds();
    now.runnable = AnyWatchedThreadRunnable();
    return now;
}

// The timer the looks come by, and whether it could be made.
timer_t watchdogTimer;
std::atomic<int> watchdogTimerMade{0};

// Starts the grace whole, then the looks every kWatchdogTickMs.
void StartGrace() {
    StartGraceAt(&shutDown, ReadShutDown());
    itimerspec ticks = {};
    ticks.it_value.tv_nsec = kWatchdogTickMs * 1000000L;
    ticks.it_interval = ticks.it_value;
    if (watchdogTimerMade.load() != 0) {
        timer_settime(watchdogTimer, 0, &ticks, nullptr);
    } else {
        itimerval fallback = {};
        fallback.it_value.tv_usec = kWatchdogTickMs * 1000L;
        fallback.it_interval = fallback.it_value;
        setitimer(ITIMER_REAL, &fallback, nullptr);
    }
}

// Set while a continue's handler starts the grace again, which may happen on
// another thread than the alarm's (a thread that unblocks SIGCONT itself).
std::atomic<int> resuming{0};

// A stopped program (SIGSTOP, Ctrl+Z) does not run its shut-down, so the
// time it spends stopped is not the grace's: the continue starts the grace
// again. How long it ran between the request and the stop cannot be told
// from how long it was stopped, and the full grace never cuts a shut-down
// short.
void ContinueAfterStop(int) {
    if (TerminationRequested() == 0) return;
    const int saved = errno;
    resuming.store(1);
    StartGrace();
    resuming.store(0);
    errno = saved;
}

// Every thread keeps SIGCONT blocked (see PrepareWatchdog), so a continue
// waits in the process's pending set until a look or the grace's reader
// looks for it. A handler run on whichever thread the kernel picks could
// not be waited for: the alarm that expired during the stop comes at the
// same moment on another thread, and it found neither the continue pending
// nor the grace started again while that thread was still on its way into
// the handler.
bool ContinuePending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGCONT) == 1;
}

// Takes a pending continue off the process (ignoring a signal discards it
// where it waits), then catches SIGCONT, as it is from the request on, for
// a thread that unblocks it itself.
void DiscardPendingContinue() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGCONT, &ignore, nullptr);
    struct sigaction resume = {};
    resume.sa_handler = ContinueAfterStop;
    sigemptyset(&resume.sa_mask);
    sigaddset(&resume.sa_mask, SIGALRM);
    resume.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &resume, nullptr);
}

// A continue that came since the last look starts the grace again.
bool TakeContinue() {
    if (!ContinuePending()) return false;
    DiscardPendingContinue();
    ContinueAfterStop(SIGCONT);
    return true;
}

// Set while a look runs: a second timer signal taken on another thread
// meanwhile is skipped.
std::atomic<int> looking{0};

// The look, run by each tick of the timer: async-signal-safe calls only,
// since it may interrupt anything, the allocator included. SIGCONT is
// blocked in every thread, so a continue that came with this tick is still
// pending here.
void LookAtShutDown(int) {
    if (TerminationRequested() == 0) return;  // an alarm nobody here asked for
    if (looking.exchange(1) != 0) return;     // another thread is looking
    const int saved = errno;
    // A continue pending, or under way, starts the grace again: the ticks
    // since the stop came while the program was stopped.
    if (TakeContinue() || resuming.load() != 0) {
        looking.store(0);
        errno = saved;
        return;
    }
    const OverdueRule rule = JudgeLook(&shutDown, ReadShutDown());
    const OverdueLine* line = rule == OverdueRule::Bound      ? &boundLine
                              : rule == OverdueRule::Spinning ? &spinningLine
                              : rule == OverdueRule::Blocked  ? &blockedLine
                                                              : nullptr;
    if (line != nullptr) {
        WriteErrorBytes(line->text, line->length, false);
        _exit(kTerminationOverdueStatus);
    }
    looking.store(0);
    errno = saved;
}

// The looks run on a thread of their own, which the timer's signal wakes,
// so that the shut-down's threads are not woken for them: waking a blocked
// thread would put it on a run queue at each look, and on a loaded host
// its wait there for the look's turn would read as a thread ready to run.
std::atomic<int> lookerReady{0};
constexpr size_t kLookerStackBytes = size_t(256) << 10;

// The watchdog's thread: every signal blocked but the timer's, whose
// handler runs the look; the timer is made here, to signal this thread.
void* RunLooks(void*) {
    sigset_t others;
    sigfillset(&others);
    sigdelset(&others, SIGALRM);
    pthread_sigmask(SIG_SETMASK, &others, nullptr);
    sigevent expiry = {};
    expiry.sigev_notify = SIGEV_THREAD_ID;
    expiry.sigev_signo = SIGALRM;
    expiry._sigev_un._tid = gettid();
    watchdogTimerMade.store(timer_create(CLOCK_MONOTONIC, &expiry, &watchdogTimer) == 0 ? 1 : 0);
    lookerReady.store(1);
    for (;;) pause();
}

// Starts the watchdog's thread and waits for its timer; when no thread can
// start, the timer signals the process, and any thread takes the looks.
void StartLooker() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kLookerStackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t looker;
    const bool started = pthread_create(&looker, &attributes, RunLooks, nullptr) == 0;
    pthread_attr_destroy(&attributes);
    if (started) {
        pthread_setname_np(looker, "watchdog");
        while (lookerReady.load() == 0) sched_yield();
        return;
    }
    sigevent expiry = {};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    watchdogTimerMade.store(timer_create(CLOCK_MONOTONIC, &expiry, &watchdogTimer) == 0 ? 1 : 0);
}

void MakeLine(OverdueLine* line, const char* format, unsigned seconds) {
    const int length = std::snprintf(line->text, sizeof line->text, format, seconds);
    line->length = length > 0 ? std::min(static_cast<size_t>(length), sizeof line->text - 1) : 0;
}

}  // namespace

void StartGraceAt(GraceState* grace, const ShutDownReading& now) {
    grace->lastLively.store(now.wall);
    grace->lastLookWall.store(now.wall);
    grace->stepCpu.store(now.cpu);
    grace->lastLookCpu.store(now.cpu);
    grace->lastLookWait.store(now.runQueueWait);
    grace->stepsSeen.store(now.steps);
    grace->start.store(now.wall);
}

OverdueRule JudgeLook(GraceState* grace, const ShutDownReading& now) {
    const long long lookWall = now.wall - grace->lastLookWall.exchange(now.wall);
    const long long lookCpu = now.cpu - grace->lastLookCpu.exchange(now.cpu);
    const long long lookWait = now.runQueueWait - grace->lastLookWait.exchange(now.runQueueWait);
    if (now.steps != grace->stepsSeen.exchange(now.steps)) {
        grace->lastLively.store(now.wall);
        grace->stepCpu.store(now.cpu);
    } else if ((lookCpu + lookWait) * kLivelyShareDivisor >= lookWall && now.runnable) {
        grace->lastLively.store(now.wall);
    }
    if (now.wall - grace->start.load() >= kBoundNs) return OverdueRule::Bound;
    if (now.cpu - grace->stepCpu.load() >= kGraceNs) return OverdueRule::Spinning;
    if (now.wall - grace->lastLively.load() >= kGraceNs) return OverdueRule::Blocked;
    return OverdueRule::None;
}

long long GraceLeftNanoseconds(const GraceState& grace, const ShutDownReading& now) {
    return std::min({kBoundNs - (now.wall - grace.start.load()), kGraceNs - (now.cpu - grace.stepCpu.load()),
                     kGraceNs - (now.wall - grace.lastLively.load())});
}

long long ReadRunQueueWait(const char* schedstatPath) {
    char text[96];
    const ssize_t length = ReadSmallFile(schedstatPath, text, sizeof text);
    if (length <= 0) return -1;
    // The time on a CPU, the time waiting on a run queue, the time slices.
    ssize_t at = 0;
    while (at < length && text[at] != ' ') ++at;
    ++at;
    long long wait = 0;
    bool digits = false;
    for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) {
        wait = wait * 10 + (text[at] - '0');
        digits = true;
    }
    return digits ? wait : -1;
}

bool ReadRunnable(const char* statPath) {
    char text[512];
    const ssize_t length = ReadSmallFile(statPath, text, sizeof text);
    // The state follows the name in parentheses, which may hold any byte.
    ssize_t name = length - 1;
    while (name > 0 && text[name] != ')') --name;
    return name > 0 && name + 2 < length && text[name + 2] == 'R';
}

void PrepareWatchdog() {
    WatchCallingThread();
    MakeLine(&blockedLine, "The game's shut-down waited %u s without a step after it was asked to end: it stops now\n",
             kTerminationGraceSeconds);
    MakeLine(&spinningLine,
             "The game's shut-down spent %u s of CPU time without a step after it was asked to end: it stops now\n",
             kTerminationGraceSeconds);
    MakeLine(&boundLine, "The game was still running %u s after it was asked to end: it stops now\n",
             kTerminationBoundSeconds);
    struct sigaction look = {};
    look.sa_handler = LookAtShutDown;
    sigemptyset(&look.sa_mask);
    sigaddset(&look.sa_mask, SIGCONT);
    sigaction(SIGALRM, &look, nullptr);
    StartLooker();
    // Blocked here, before SDL, the audio, the OpenGL driver and the
    // screenshot writer start their threads, so that every thread inherits
    // it and a continue is never taken by a thread the watchdog cannot wait
    // for. A blocked SIGCONT still continues the program at once.
    sigset_t resume;
    sigemptyset(&resume);
    sigaddset(&resume, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &resume, nullptr);
}

void MarkTerminationRequest() { StartGraceAt(&shutDown, ReadShutDown()); }

void StartWatchdog() {
    // Caught only from the request on; a continue after a Ctrl+Z before it
    // still waits, blocked, and is not this request's: it is discarded.
    DiscardPendingContinue();
    StartGrace();
}

void CountThreadInShutDown() { WatchCallingThread(); }

void NoteShutDownProgress() { shutDownSteps.fetch_add(1, std::memory_order_relaxed); }

long TerminationGraceLeftMs() {
    if (TerminationRequested() == 0) return -1;
    TakeContinue();  // a continue since the last look gives the whole grace again
    ShutDownReading now;
    now.wall = MonotonicNanoseconds();
    now.cpu = CpuNanoseconds();
    const long long left = GraceLeftNanoseconds(shutDown, now);
    return left > 0 ? static_cast<long>(left / 1000000) : 0;
}
