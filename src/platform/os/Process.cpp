#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Lock-free, so that the handlers may write it and any thread read it (the
// screenshot writer's does).
std::atomic<int> terminationRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers write it");

// Made before any signal can arrive: the handler may only write them. One
// for each way the watchdog ends a shut-down.
struct OverdueLine {
    char text[160];
    size_t length;
};
OverdueLine blockedLine = {};   // neither run, nor ready to, nor a step for the grace
OverdueLine spinningLine = {};  // the grace's CPU time spent without a step
OverdueLine boundLine = {};     // still running at the wall-clock bound

// How the error stream is written without waiting on it. A pipe whose
// reader does not read, a socket whose reader has stopped, or a terminal
// stopped with Ctrl+S, blocks a write for good; O_NONBLOCK set on
// descriptor 2 would change the open file description the shell and every
// program sharing the stream hold. So a pipe, a FIFO or a terminal is
// opened once more, through /proc, as a description of this process alone
// that never blocks; a socket, which cannot be opened again, is sent to with
// MSG_DONTWAIT; a regular file never waits for a reader and is written as
// it is.
enum class ErrorStream { None, File, Socket, Reopened };
ErrorStream errorStream = ErrorStream::None;
int quietErrors = -1;  // the reopened description, above the standard three

// The watchdog looks at the shut-down every kWatchdogTickMs, on
// CLOCK_MONOTONIC, which goes on while a write blocks, through a periodic
// POSIX timer (setitimer when no timer can be made). At each look it reads
// the shut-down's threads' CPU time and the count of steps it has noted, and
// ends the program when the shut-down has neither run nor taken a step for
// kTerminationGraceSeconds (it is blocked), when it has spent
// kTerminationGraceSeconds of CPU time since its last step (it spins
// without moving on), or at kTerminationBoundSeconds after the request
// whatever it does. A shut-down that a loaded host gives little CPU is thus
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

timer_t watchdogTimer;
std::atomic<int> watchdogTimerMade{0};
// The looks run on a thread of their own, which the timer's signal wakes,
// so that the shut-down's threads are not woken for them: waking a blocked
// thread would put it on a run queue at each look, and on a loaded host
// its wait there for the look's turn would read as a thread ready to run.
std::atomic<int> lookerReady{0};
constexpr size_t kLookerStackBytes = size_t(256) << 10;

// The grace's state, in nanoseconds: written by the handlers (the request's,
// the continue's, each tick's), read by TerminationGraceLeftMs on any thread.
std::atomic<long long> graceStart{0};     // wall clock: the request, or the last continue
std::atomic<long long> lastLively{0};     // wall clock: the last look that saw a step or CPU time
std::atomic<long long> stepCpu{0};        // CPU clock: at the last step (or the grace's start)
std::atomic<long long> lastLookWall{0};   // wall clock at the previous look
std::atomic<long long> lastLookCpu{0};    // CPU clock at the previous look
std::atomic<long long> lastLookWait{0};   // the run queues' wait at the previous look
std::atomic<unsigned long> stepsSeen{0};  // the step count at the previous look
static_assert(std::atomic<long long>::is_always_lock_free, "the handlers write it");
static_assert(std::atomic<unsigned long>::is_always_lock_free, "the handlers write it");

// Bumped by NoteShutDownProgress from any thread, read by the watchdog.
std::atomic<unsigned long> shutDownSteps{0};

// Set while a continue's handler starts the grace again, which may happen on
// another thread than the alarm's (a thread that unblocks SIGCONT itself).
std::atomic<int> resuming{0};
// Set while a look runs: a second timer signal taken on another thread
// meanwhile is skipped.
std::atomic<int> looking{0};

constexpr int kRequestSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

long long Nanoseconds(clockid_t clock) {
    timespec now = {};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

long long MonotonicNanoseconds() { return Nanoseconds(CLOCK_MONOTONIC); }
// The threads whose CPU time is the shut-down's: the one that caught the
// signals, which runs the shut-down, and those that said so (a thread the
// shut-down waits for). The libraries' own threads are left out: SDL's and
// the driver's wake now and then whatever the shut-down does, and would
// make a blocked one look as if it worked.
constexpr int kWatchedThreads = 8;
std::atomic<clockid_t> watchedClocks[kWatchedThreads];
// Each clock's last reading: a thread that has ended keeps what it had.
std::atomic<long long> watchedLast[kWatchedThreads];
std::atomic<int> watchedReady[kWatchedThreads];  // set once its clock is written
std::atomic<int> watchedCount{0};                // slots taken
static_assert(std::atomic<clockid_t>::is_always_lock_free, "the handlers read it");
// Each thread's /proc/self/task/<tid>/schedstat, written before the slot is
// ready, and its last time waiting on a run queue.
char watchedSchedStats[kWatchedThreads][48];
char watchedStats[kWatchedThreads][48];  // its /proc/self/task/<tid>/stat
std::atomic<long long> watchedWaitLast[kWatchedThreads];

void WatchCallingThread() {
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) != 0) return;
    const int slot = watchedCount.fetch_add(1);
    if (slot >= kWatchedThreads) return;
    std::snprintf(watchedSchedStats[slot], sizeof watchedSchedStats[slot], "/proc/self/task/%ld/schedstat",
                  static_cast<long>(gettid()));
    std::snprintf(watchedStats[slot], sizeof watchedStats[slot], "/proc/self/task/%ld/stat",
                  static_cast<long>(gettid()));
    watchedClocks[slot].store(clock);
    watchedLast[slot].store(0);
    watchedWaitLast[slot].store(0);
    watchedReady[slot].store(1);
}

// The second number of a schedstat file (nanoseconds waited on a run
// queue), or -1; open, read and close only, so async-signal-safe.
long long ReadRunQueueWait(const char* path) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return -1;
    char text[96];
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0) return -1;
    ssize_t at = 0;
    while (at < length && text[at] != ' ') ++at;  // past the time on a CPU
    ++at;
    long long wait = 0;
    bool digits = false;
    for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at) {
        wait = wait * 10 + (text[at] - '0');
        digits = true;
    }
    return digits ? wait : -1;
}

// Whether the thread whose stat file this is can run now (on a core or
// waiting for one); open, read and close only, so async-signal-safe.
bool Runnable(const char* path) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char text[512];
    const ssize_t length = read(file, text, sizeof text);
    close(file);
    // The state follows the name in parentheses, which may hold any byte.
    ssize_t name = length - 1;
    while (name > 0 && text[name] != ')') --name;
    return name > 0 && name + 2 < length && text[name + 2] == 'R';
}

// Whether one of the watched threads can run now.
bool AnyWatchedThreadRunnable() {
    const int count = std::min(watchedCount.load(), kWatchedThreads);
    for (int i = 0; i < count; ++i)
        if (watchedReady[i].load() != 0 && Runnable(watchedStats[i])) return true;
    return false;
}

// The time the watched threads have waited ready to run; async-signal-safe.
long long RunQueueWaitNanoseconds() {
    long long total = 0;
    const int count = std::min(watchedCount.load(), kWatchedThreads);
    for (int i = 0; i < count; ++i) {
        if (watchedReady[i].load() == 0) continue;
        long long reading = watchedWaitLast[i].load();
        const long long read = ReadRunQueueWait(watchedSchedStats[i]);
        if (read > reading) {
            reading = read;
            watchedWaitLast[i].store(reading);
        }
        total += reading;
    }
    return total;
}

// The CPU time the watched threads have had; async-signal-safe.
long long CpuNanoseconds() {
    long long total = 0;
    const int count = std::min(watchedCount.load(), kWatchedThreads);
    for (int i = 0; i < count; ++i) {
        if (watchedReady[i].load() == 0) continue;
        timespec now = {};
        long long reading = watchedLast[i].load();
        if (clock_gettime(watchedClocks[i].load(), &now) == 0) {
            const long long read = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
            // An ended thread's number taken by a new one reads less.
            if (read > reading) {
                reading = read;
                watchedLast[i].store(reading);
            }
        }
        total += reading;
    }
    return total;
}

constexpr long long kGraceNs = static_cast<long long>(kTerminationGraceSeconds) * 1000000000LL;
constexpr long long kBoundNs = static_cast<long long>(kTerminationBoundSeconds) * 1000000000LL;

// Starts the grace whole: on the request, and on a continue after a stop.
// The watchdog's looks then run every kWatchdogTickMs.
void StartGrace() {
    const long long wall = MonotonicNanoseconds();
    const long long cpu = CpuNanoseconds();
    lastLively.store(wall);
    lastLookWall.store(wall);
    stepCpu.store(cpu);
    lastLookCpu.store(cpu);
    lastLookWait.store(RunQueueWaitNanoseconds());
    stepsSeen.store(shutDownSteps.load());
    graceStart.store(wall);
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

// A stopped program (SIGSTOP, Ctrl+Z) does not run its shut-down, so the
// time it spends stopped is not the grace's: the continue starts the grace
// again. How long it ran between the request and the stop cannot be told
// from how long it was stopped, and the full grace never cuts a shut-down
// short.
void ContinueAfterStop(int) {
    if (terminationRequested == 0) return;
    const int saved = errno;
    resuming.store(1);
    StartGrace();
    resuming.store(0);
    errno = saved;
}

// Every thread keeps SIGCONT blocked (see CatchTerminationSignals), so a
// continue waits in the process's pending set until the watchdog or the
// grace's reader looks for it. A handler run on whichever thread the kernel
// picks could not be waited for: the alarm that expired during the stop
// comes at the same moment on another thread, and it found neither the
// continue pending nor the grace started again while that thread was still
// on its way into the handler.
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

void RequestTermination(int) {
    if (terminationRequested != 0) return;
    const int saved = errno;
    // Before the flag, so that whoever sees the flag sees the grace's start.
    graceStart.store(MonotonicNanoseconds());
    lastLively.store(graceStart.load());
    stepCpu.store(CpuNanoseconds());
    terminationRequested = 1;
    // From now on every line of the error stream, the shut-down's too, is
    // tried without waiting and dropped when it cannot go: a stream nobody
    // reads must not hold the end. stdio's lines see the flag; descriptor 2
    // itself is replaced too, in this process alone, for a library that
    // writes to it directly.
    if (errorStream == ErrorStream::Reopened) dup2(quietErrors, STDERR_FILENO);
    // Caught only from the request on; a continue after a Ctrl+Z before it
    // still waits, blocked, and is not this request's: it is discarded.
    DiscardPendingContinue();
    StartGrace();
    errno = saved;
}

// How often a line that finds no room in the error stream looks at the
// termination flag before the request: a signal handled on another thread
// does not interrupt its wait.
constexpr int kStreamLookIntervalMs = 20;

int StreamDescriptor() { return errorStream == ErrorStream::Reopened ? quietErrors : STDERR_FILENO; }

// One try at writing, which never waits: the count written, or -1 with errno.
ssize_t TryWrite(const char* bytes, size_t count) {
    if (errorStream == ErrorStream::Socket) return send(STDERR_FILENO, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    return write(StreamDescriptor(), bytes, count);
}

// Writes the bytes to the error stream and returns how many went. Before
// the request, and when `waitForRoom` is set, a stream without room is
// waited for as a blocking write would; from the request on, what finds no
// room is dropped. Async-signal-safe without `waitForRoom`.
size_t WriteErrorBytes(const char* bytes, size_t count, bool waitForRoom) {
    if (errorStream == ErrorStream::None) return 0;
    size_t written = 0;
    while (written < count) {
        const ssize_t n = TryWrite(bytes + written, count - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!full || !waitForRoom || terminationRequested != 0) break;  // gone, or dropped
        pollfd room = {StreamDescriptor(), POLLOUT, 0};
        poll(&room, 1, kStreamLookIntervalMs);
    }
    return written;
}

// The write function of the stdio stream that stands for stderr, which every
// line of the game and of its libraries goes through. A line that finds no
// room waits before the request and is dropped after it, whatever thread
// writes it; so a line waiting when the request comes lets go of the
// stream's lock within kStreamLookIntervalMs and the shut-down's lines go on.
ssize_t WriteErrorStream(void*, const char* bytes, size_t count) {
    const int saved = errno;
    const size_t written = WriteErrorBytes(bytes, count, true);
    if (written < count && terminationRequested == 0) return written > 0 ? static_cast<ssize_t>(written) : -1;
    errno = saved;
    return static_cast<ssize_t>(count);  // written, or dropped after the request
}

// Points stderr at a stdio stream of WriteErrorStream's, unbuffered as
// stderr is. A regular file needs none: it never waits for a reader.
void RouteStandardError() {
    if (errorStream != ErrorStream::Socket && errorStream != ErrorStream::Reopened) return;
    const cookie_io_functions_t io = {nullptr, WriteErrorStream, nullptr, nullptr};
    FILE* stream = fopencookie(nullptr, "w", io);
    if (stream == nullptr) return;
    setvbuf(stream, nullptr, _IONBF, 0);
    std::fflush(stderr);
    stderr = stream;
}

// The line of the rule that ends the shut-down now, or null while it may go
// on. Updates what the next look compares with.
const OverdueLine* OverdueNow() {
    const long long wall = MonotonicNanoseconds();
    const long long cpu = CpuNanoseconds();
    const unsigned long steps = shutDownSteps.load();
    const long long lookWall = wall - lastLookWall.exchange(wall);
    const long long lookCpu = cpu - lastLookCpu.exchange(cpu);
    const long long waited = RunQueueWaitNanoseconds();
    const long long lookWait = waited - lastLookWait.exchange(waited);
    if (steps != stepsSeen.exchange(steps)) {
        lastLively.store(wall);
        stepCpu.store(cpu);
    } else if ((lookCpu + lookWait) * kLivelyShareDivisor >= lookWall && AnyWatchedThreadRunnable()) {
        lastLively.store(wall);
    }
    if (wall - graceStart.load() >= kBoundNs) return &boundLine;
    if (cpu - stepCpu.load() >= kGraceNs) return &spinningLine;
    if (wall - lastLively.load() >= kGraceNs) return &blockedLine;
    return nullptr;
}

// The watchdog's look, run by each tick of its timer: async-signal-safe
// calls only, since it may interrupt anything, the allocator included.
// SIGCONT is blocked in every thread, so a continue that came with this tick
// is still pending here.
void WatchShutDown(int) {
    if (terminationRequested == 0) return;  // an alarm nobody here asked for
    if (looking.exchange(1) != 0) return;   // another thread is looking
    const int saved = errno;
    // A continue pending, or under way, starts the grace again: the ticks
    // since the stop came while the program was stopped.
    if (TakeContinue() || resuming.load() != 0) {
        looking.store(0);
        errno = saved;
        return;
    }
    const OverdueLine* line = OverdueNow();
    if (line != nullptr) {
        WriteErrorBytes(line->text, line->length, false);
        _exit(kTerminationOverdueStatus);
    }
    looking.store(0);
    errno = saved;
}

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
    return nullptr;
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

// Decides how the handlers write to the error stream, once, at start.
void PrepareErrorStream() {
    struct stat stream;
    if (fstat(STDERR_FILENO, &stream) != 0) return;  // closed: nowhere to write
    if (S_ISREG(stream.st_mode) || S_ISBLK(stream.st_mode)) {
        errorStream = ErrorStream::File;
        return;
    }
    if (S_ISSOCK(stream.st_mode)) {
        errorStream = ErrorStream::Socket;
        return;
    }
    const int opened = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) return;  // a FIFO without a reader, no /proc: the line cannot go without waiting
    // Kept off descriptors 0 and 1, which may be closed and would then be taken.
    const int kept = fcntl(opened, F_DUPFD_CLOEXEC, 3);
    close(opened);
    if (kept < 0) return;
    quietErrors = kept;
    errorStream = ErrorStream::Reopened;
}

// The folder of the executable as the kernel knows it: argv[0] may be a
// bare name found through PATH, or relative to a folder left long ago.
std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::string();
    path.resize(static_cast<std::size_t>(length));
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

int EnterProgramFolder() {
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "Cannot find the folder of the game's executable: %s\n", std::strerror(errno));
        return 0;
    }
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "Cannot enter the game's folder %s: %s\n", folder.c_str(), std::strerror(errno));
        return 0;
    }
    return 1;
}

void CatchTerminationSignals() {
    WatchCallingThread();
    MakeLine(&blockedLine, "The game's shut-down waited %u s without a step after it was asked to end: it stops now\n",
             kTerminationGraceSeconds);
    MakeLine(&spinningLine,
             "The game's shut-down spent %u s of CPU time without a step after it was asked to end: it stops now\n",
             kTerminationGraceSeconds);
    MakeLine(&boundLine, "The game was still running %u s after it was asked to end: it stops now\n",
             kTerminationBoundSeconds);
    PrepareErrorStream();
    RouteStandardError();
    struct sigaction watchdog = {};
    watchdog.sa_handler = WatchShutDown;
    sigemptyset(&watchdog.sa_mask);
    sigaddset(&watchdog.sa_mask, SIGCONT);
    sigaction(SIGALRM, &watchdog, nullptr);
    StartLooker();
    // Blocked here, before SDL, the audio, the OpenGL driver and the
    // screenshot writer start their threads, so that every thread inherits
    // it and a continue is never taken by a thread the watchdog cannot wait
    // for. A blocked SIGCONT still continues the program at once.
    sigset_t resume;
    sigemptyset(&resume);
    sigaddset(&resume, SIGCONT);
    pthread_sigmask(SIG_BLOCK, &resume, nullptr);
    struct sigaction request = {};
    request.sa_handler = RequestTermination;
    sigemptyset(&request.sa_mask);
    sigaddset(&request.sa_mask, SIGALRM);
    sigaddset(&request.sa_mask, SIGCONT);
    for (int signal : kRequestSignals) sigaction(signal, &request, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &ignore, nullptr);
}

void GetTerminationSignals(sigset_t* signals) {
    sigemptyset(signals);
    for (int signal : kRequestSignals) sigaddset(signals, signal);
    sigaddset(signals, SIGALRM);
    sigaddset(signals, SIGCONT);
}

int TerminationRequested() { return terminationRequested != 0 ? 1 : 0; }

void RequestTerminationFromWithin() {
    // The handler's work, with the signals that run it held off meanwhile.
    sigset_t signals, previous;
    GetTerminationSignals(&signals);
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    RequestTermination(0);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void CountThreadInShutDown() { WatchCallingThread(); }

void NoteShutDownProgress() { shutDownSteps.fetch_add(1, std::memory_order_relaxed); }

long TerminationGraceLeftMs() {
    if (terminationRequested == 0) return -1;
    TakeContinue();  // a continue since the last look gives the whole grace again
    // What is left of the rule that would end the shut-down first, were it
    // from now on to take no step and no CPU time (or all of one core).
    const long long wall = MonotonicNanoseconds();
    const long long cpu = CpuNanoseconds();
    const long long left = std::min({kBoundNs - (wall - graceStart.load()), kGraceNs - (cpu - stepCpu.load()),
                                     kGraceNs - (wall - lastLively.load())});
    return left > 0 ? static_cast<long>(left / 1000000) : 0;
}
