// The shut-down's watchdog: from a termination request on, it looks at the
// shut-down every tenth of a second and ends the program by the rules
// Process.h gives. Its sections:
//   - what a look reads of the process's threads and the X server (/proc);
//   - what the end would cut, named in a line before the watchdog's;
//   - the grace started again after a stop (SIGCONT);
//   - the looks, on a thread of their own woken by a timer;
//   - the rules, on readings given to them (WatchdogRules.h).
#include "Watchdog.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "ErrorStream.h"
#include "Process.h"
#include "WatchdogRules.h"

namespace {

// The looks come every kLookNs, on CLOCK_MONOTONIC, which goes on while a
// write blocks, through a periodic POSIX timer (setitimer when no timer can
// be made). A shut-down that a loaded host gives little CPU is not cut for
// the time it waits for its turn: the time the process's threads wait ready
// to run, on a core's queue (the kernel's schedstat), counts as the CPU time
// they would have had.
constexpr long kWatchdogTickMs = static_cast<long>(kLookNs / 1000000);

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

// The thread that runs the looks, left out of the readings: it runs at
// every look, whatever the shut-down does. 0 when the looks have no thread
// of their own.
std::atomic<long> lookerTid{0};

// The local X server the game draws through, which a shut-down may wait on
// (its last requests, the display's close): its /proc files, or none when
// the display is not local or its process cannot be read.
char serverSchedstat[48] = "";
char serverStat[48] = "";
std::atomic<int> serverKnown{0};

// Appends the decimal digits of `value` (>= 0) to `text` at `at`, within
// `size`; the new end. Async-signal-safe, unlike snprintf.
size_t AppendNumber(char* text, size_t at, size_t size, long value) {
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < sizeof digits);
    while (count > 0 && at + 1 < size) text[at++] = digits[--count];
    text[at] = '\0';
    return at;
}

size_t AppendText(char* text, size_t at, size_t size, const char* more) {
    while (*more != '\0' && at + 1 < size) text[at++] = *more++;
    text[at] = '\0';
    return at;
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

// What the reads keep from one to the next: each thread's counts (two
// tables, the last read's and the one being made), the X server's, and the
// sums the readings give. One read at a time makes them; a read that finds
// another under way (a continue's on another thread) gives the last sums.
constexpr int kKeptTasks = 256;
KeptTask keptTasks[2][kKeptTasks];
int keptCount[2] = {0, 0};
int keptCurrent = 0;
KeptTask keptServer;
bool readsPrimed = false;
long long lastReadWall = 0;
long long cpuTotal = 0;
long long waitTotal = 0;
long long serverTotal = 0;
std::atomic<int> readUnderWay{0};
std::atomic<long long> publishedCpu{0};
std::atomic<long long> publishedWait{0};
std::atomic<long long> publishedServer{0};

struct ThreadsRead {
    long long run = 0;
    long long wait = 0;
    bool runnable = false;
};

// Reads every thread of the process but the looker's, through getdents64
// on /proc/self/task (opendir allocates), folding each into its kept counts.
ThreadsRead ReadThreads(long long sinceLastRead) {
    ThreadsRead sum;
    const int previous = keptCurrent;
    const int next = 1 - previous;
    keptCount[next] = 0;
    const int folder = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return sum;
    const long looker = lookerTid.load();
    alignas(8) char entries[4096];
    for (;;) {
        const long length = syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (length <= 0) break;
        for (long at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            long tid = 0;
            const char* name = entry->d_name;
            if (*name < '0' || *name > '9') continue;
            for (; *name >= '0' && *name <= '9'; ++name) tid = tid * 10 + (*name - '0');
            if (*name != '\0' || tid == looker) continue;
            char schedstat[64];
            char stat[64];
            size_t end = AppendNumber(schedstat, AppendText(schedstat, 0, sizeof schedstat, "/proc/self/task/"),
                                      sizeof schedstat, tid);
            std::memcpy(stat, schedstat, end + 1);
            AppendText(schedstat, end, sizeof schedstat, "/schedstat");
            AppendText(stat, end, sizeof stat, "/stat");
            const TaskCounts counts = ReadTaskCounts(schedstat, stat);
            if (counts.run < 0) continue;  // ended meanwhile
            sum.runnable = sum.runnable || counts.runnable;
            if (keptCount[next] >= kKeptTasks) continue;  // past the table: its share is not known
            KeptTask kept;
            kept.id = static_cast<int>(tid);
            for (int i = 0; i < keptCount[previous]; ++i)
                if (keptTasks[previous][i].id == kept.id) {
                    kept = keptTasks[previous][i];
                    break;
                }
            const TaskShare share = FoldTaskCounts(&kept, counts, sinceLastRead);
            keptTasks[next][keptCount[next]++] = kept;
            sum.run += share.run;
            sum.wait += share.wait;
        }
    }
    close(folder);
    keptCurrent = next;
    return sum;
}

long long MonotonicNanoseconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

ShutDownReading ReadShutDown() {
    ShutDownReading now;
    now.wall = MonotonicNanoseconds();
    now.steps = shutDownSteps.load();
    if (readUnderWay.exchange(1) != 0) {
        now.cpu = publishedCpu.load();
        now.runQueueWait = publishedWait.load();
        now.serverWork = publishedServer.load();
        now.runnable = true;
        return now;
    }
    // The first read only takes the counts as they stand: what came before
    // the request is not the shut-down's.
    const long long since = readsPrimed ? now.wall - lastReadWall : 0;
    const ThreadsRead threads = ReadThreads(since);
    now.runnable = threads.runnable;
    if (serverKnown.load() != 0) {
        const TaskCounts server = ReadTaskCounts(serverSchedstat, serverStat);
        if (server.run >= 0) {
            const TaskShare share = FoldTaskCounts(&keptServer, server, since);
            if (readsPrimed) serverTotal += share.run + share.wait;
            now.serverRunnable = server.runnable;
        }
    }
    if (readsPrimed) {
        cpuTotal += threads.run;
        waitTotal += threads.wait;
    }
    readsPrimed = true;
    lastReadWall = now.wall;
    now.cpu = cpuTotal;
    now.runQueueWait = waitTotal;
    now.serverWork = serverTotal;
    publishedCpu.store(cpuTotal);
    publishedWait.store(waitTotal);
    publishedServer.store(serverTotal);
    readUnderWay.store(0);
    return now;
}

// The process at the other end of display `number`'s local socket, as
// Xlib connects to it (the abstract name first, then the file), from the
// socket's peer credentials: a connection opened and closed before any
// request, which the server drops like any client that leaves. 0 when
// neither takes it.
long ServerByItsSocket(long number) {
    for (int abstract = 1; abstract >= 0; --abstract) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        char* path = address.sun_path + abstract;
        const size_t end = AppendNumber(path, AppendText(path, 0, sizeof address.sun_path - 1, "/tmp/.X11-unix/X"),
                                        sizeof address.sun_path - 1, number);
        const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connection < 0) return 0;
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + abstract + end);
        ucred peer = {};
        socklen_t peerLength = sizeof peer;
        const bool found = connect(connection, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                           getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) == 0 && peer.pid > 1;
        close(connection);
        if (found) return static_cast<long>(peer.pid);
    }
    return 0;
}

// The local X server's process, for DISPLAY ":N" or "unix:N": the peer of
// its socket, else the process its lock file names (a server started with
// -displayfd keeps none); none when the display is not local or the
// process's /proc files cannot be read (another user's server under a
// hidden /proc).
void FindLocalServer() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) return;
    if (std::strncmp(display, "unix:", 5) == 0) display += 4;
    if (display[0] != ':') return;
    long number = 0;
    const char* digit = display + 1;
    for (; *digit >= '0' && *digit <= '9' && number < 1000000; ++digit) number = number * 10 + (*digit - '0');
    if (digit == display + 1 || (*digit != '\0' && *digit != '.')) return;
    long pid = ServerByItsSocket(number);
    if (pid <= 0) {
        char lockPath[48];
        AppendText(lockPath,
                   AppendNumber(lockPath, AppendText(lockPath, 0, sizeof lockPath, "/tmp/.X"), sizeof lockPath, number),
                   sizeof lockPath, "-lock");
        char text[32];
        const ssize_t length = ReadSmallFile(lockPath, text, sizeof text);
        pid = length > 0 ? ParseServerLock(text, static_cast<size_t>(length)) : 0;
    }
    if (pid <= 0) return;
    size_t end = AppendNumber(serverSchedstat, AppendText(serverSchedstat, 0, sizeof serverSchedstat, "/proc/"),
                              sizeof serverSchedstat, pid);
    std::memcpy(serverStat, serverSchedstat, end + 1);
    AppendText(serverSchedstat, end, sizeof serverSchedstat, "/schedstat");
    AppendText(serverStat, end, sizeof serverStat, "/stat");
    if (ReadTaskCounts(serverSchedstat, serverStat).run >= 0) serverKnown.store(1);
}

// What the end would leave unfinished, as lines the cut writes before its
// own (a screenshot under way): two buffers, the one in use named by the
// generation's parity, so that a look reading one while the other is
// rewritten reads whole lines; it reads again when the generation moved.
constexpr size_t kCutNoteBytes = 8192;
char cutNotes[2][kCutNoteBytes];
std::atomic<size_t> cutNoteLengths[2];
std::atomic<unsigned long> cutNoteGeneration{0};
std::mutex cutNoteWriters;

void WriteCutNote() {
    char copy[kCutNoteBytes];
    for (int attempt = 0; attempt < 4; ++attempt) {
        const unsigned long generation = cutNoteGeneration.load();
        const int slot = static_cast<int>(generation & 1);
        const size_t length = std::min(cutNoteLengths[slot].load(), kCutNoteBytes);
        std::memcpy(copy, cutNotes[slot], length);
        if (cutNoteGeneration.load() != generation) continue;
        if (length > 0) WriteErrorBytes(copy, length, false);
        return;
    }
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
        WriteCutNote();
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
    lookerTid.store(static_cast<long>(gettid()));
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
    grace->livelyAt.store(0);
    grace->bounded.store(0);
    grace->lastLookWall.store(now.wall);
    grace->stepCpu.store(now.cpu);
    grace->lastLookCpu.store(now.cpu);
    grace->lastLookWait.store(now.runQueueWait);
    grace->lastLookServer.store(now.serverWork);
    grace->stepsSeen.store(now.steps);
    grace->counted.store(0);
}

OverdueRule JudgeLook(GraceState* grace, const ShutDownReading& now) {
    // A look late past kLateLookNs counts only that much: the process or
    // the machine was paused, and nothing of the shut-down ran.
    const long long step = now.wall - grace->lastLookWall.exchange(now.wall);
    const long long counted = std::clamp(step, 0LL, kLateLookNs);
    const long long lookCpu = now.cpu - grace->lastLookCpu.exchange(now.cpu);
    const long long lookWait = now.runQueueWait - grace->lastLookWait.exchange(now.runQueueWait);
    const long long lookServer = now.serverWork - grace->lastLookServer.exchange(now.serverWork);
    const long long total = grace->counted.load() + counted;
    grace->counted.store(total);
    // The bound counts the time the shut-down could run: not the time its
    // threads waited for a core.
    grace->bounded.store(grace->bounded.load() + counted - std::clamp(lookWait, 0LL, counted));
    if (now.steps != grace->stepsSeen.exchange(now.steps)) {
        grace->livelyAt.store(total);
        grace->stepCpu.store(now.cpu);
    } else if ((lookCpu + lookWait + lookServer) * kLivelyShareDivisor >= counted &&
               (now.runnable || now.serverRunnable)) {
        grace->livelyAt.store(total);
    }
    if (grace->bounded.load() >= kBoundNs) return OverdueRule::Bound;
    if (now.cpu - grace->stepCpu.load() >= kGraceNs) return OverdueRule::Spinning;
    if (total - grace->livelyAt.load() >= kGraceNs) return OverdueRule::Blocked;
    return OverdueRule::None;
}

long long GraceLeftNanoseconds(const GraceState& grace, const ShutDownReading& now) {
    const long long sinceLook = std::clamp(now.wall - grace.lastLookWall.load(), 0LL, kLateLookNs);
    const long long counted = grace.counted.load() + sinceLook;
    return std::min({kBoundNs - (grace.bounded.load() + sinceLook), kGraceNs - (now.cpu - grace.stepCpu.load()),
                     kGraceNs - (counted - grace.livelyAt.load())});
}

TaskShare FoldTaskCounts(KeptTask* kept, const TaskCounts& now, long long sinceLastRead) {
    TaskShare share;
    if (now.run < 0 || now.wait < 0) return share;
    // A thread that has ended and whose number a new one took counts anew.
    if (now.run < kept->run || now.wait < kept->kernelWait) *kept = KeptTask{kept->id};
    share.run = std::max(0LL, now.run - kept->run);
    long long wait = std::max(kept->wait, now.wait);
    if (kept->runnable && now.runnable && now.run == kept->run && now.wait == kept->kernelWait)
        wait = kept->wait + std::max(0LL, sinceLastRead);
    share.wait = wait - kept->wait;
    kept->run = std::max(kept->run, now.run);
    kept->kernelWait = now.wait;
    kept->wait = wait;
    kept->runnable = now.runnable;
    return share;
}

namespace {

// The next decimal number in `text` from `*at`, after spaces; -1 when none.
long long NextNumber(const char* text, size_t length, size_t* at) {
    while (*at < length && text[*at] == ' ') ++*at;
    long long value = 0;
    bool digits = false;
    for (; *at < length && text[*at] >= '0' && text[*at] <= '9'; ++*at) {
        if (value > (1LL << 58)) return -1;  // no count of nanoseconds is this large
        value = value * 10 + (text[*at] - '0');
        digits = true;
    }
    return digits ? value : -1;
}

}  // namespace

TaskCounts ParseTaskCounts(const char* schedstat, size_t schedstatLength, const char* stat, size_t statLength) {
    TaskCounts counts;
    // The time on a CPU, the time waiting on a run queue, the time slices.
    size_t at = 0;
    const long long run = NextNumber(schedstat, schedstatLength, &at);
    if (run < 0 || at >= schedstatLength || schedstat[at] != ' ') return counts;
    const long long wait = NextNumber(schedstat, schedstatLength, &at);
    if (wait < 0) return counts;
    counts.run = run;
    counts.wait = wait;
    // The state follows the name in parentheses, which may hold any byte.
    size_t name = statLength;
    while (name > 0 && stat[name - 1] != ')') --name;
    counts.runnable = name > 0 && name + 1 < statLength && stat[name] == ' ' && stat[name + 1] == 'R';
    return counts;
}

TaskCounts ReadTaskCounts(const char* schedstatPath, const char* statPath) {
    char schedstat[96];
    char stat[512];
    const ssize_t schedstatLength = ReadSmallFile(schedstatPath, schedstat, sizeof schedstat);
    if (schedstatLength <= 0) return TaskCounts();
    const ssize_t statLength = ReadSmallFile(statPath, stat, sizeof stat);
    return ParseTaskCounts(schedstat, static_cast<size_t>(schedstatLength), stat,
                           static_cast<size_t>(statLength > 0 ? statLength : 0));
}

long ParseServerLock(const char* text, size_t length) {
    size_t at = 0;
    const long long pid = NextNumber(text, length, &at);
    while (at < length && (text[at] == '\n' || text[at] == ' ')) ++at;
    return pid > 1 && pid < (1LL << 22) && at == length ? static_cast<long>(pid) : 0;
}

void PrepareWatchdog() {
    FindLocalServer();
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

void NoteWorkTheEndCuts(const char* lines) {
    std::lock_guard<std::mutex> hold(cutNoteWriters);
    const int slot = static_cast<int>((cutNoteGeneration.load() + 1) & 1);
    const size_t length = lines == nullptr ? 0 : std::min(std::strlen(lines), kCutNoteBytes);
    if (length > 0) std::memcpy(cutNotes[slot], lines, length);
    cutNoteLengths[slot].store(length);
    cutNoteGeneration.fetch_add(1);
}

void NoteShutDownProgress() { shutDownSteps.fetch_add(1, std::memory_order_relaxed); }

long TerminationGraceLeftMs() {
    if (TerminationRequested() == 0) return -1;
    TakeContinue();  // a continue since the last look gives the whole grace again
    // The CPU time as the last look read it: the reads are the looks'.
    ShutDownReading now;
    now.wall = MonotonicNanoseconds();
    now.cpu = shutDown.lastLookCpu.load();
    const long long left = GraceLeftNanoseconds(shutDown, now);
    return left > 0 ? static_cast<long>(left / 1000000) : 0;
}
