// The requests to end the program, as real signals to a child process: the
// flag every layer reads, and the watchdog that ends a process stuck in a
// call that never looks at the flag (a decoder, a driver), which used to
// keep the game running for minutes after SIGTERM.
#include <Process.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CaseDeadline.h"
#include "OwnCores.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Request {
    const char* name;
    int signal;
};

void PrintTo(const Request& r, std::ostream* out) { *out << r.name; }

const Request kRequests[] = {
    {"Terminate", SIGTERM},
    {"Interrupt", SIGINT},
    {"Hangup", SIGHUP},
    {"Quit", SIGQUIT},
};

// Fills the pipe on descriptor `end` until a write would wait, through a
// description of its own (O_NONBLOCK on `end` would change the one the
// program writes through).
void FillPipe(int end) {
    const int filler = open(("/proc/self/fd/" + std::to_string(end)).c_str(), O_WRONLY | O_NONBLOCK);
    if (filler < 0) return;
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    (void)!write(filler, "x", 1);  // the last bytes of a pipe that takes no whole block
    close(filler);
}

// The write end of the child's notes pipe, in the child: a body says there
// that it has reached a point (seen the request), which the parent waits
// for instead of a guessed time.
int noteEnd = -1;
void Note() { (void)!write(noteEnd, "n", 1); }

// Seconds of CPU time the calling thread has had.
double ThreadCpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A shut-down of `seconds` of CPU time, measured on its own thread's clock
// so that it is the same work however little of the core it gets, noting a
// step every `stepSeconds` of it (none when 0).
void WorkFor(double seconds, double stepSeconds) {
    const double start = ThreadCpuSeconds();
    double nextStep = start + stepSeconds;
    for (double now = start; now - start < seconds; now = ThreadCpuSeconds()) {
        if (stepSeconds > 0 && now >= nextStep) {
            NoteShutDownProgress();
            nextStep = now + stepSeconds;
        }
    }
}

// Waits in the child for the request, the event itself, its flag looked
// at each millisecond (the parent's guard ends the child at the case's
// deadline), and says nothing of it.
void SeeTheRequestQuietly() {
    while (!TerminationRequested()) usleep(1000);
}

// The same, and says so to the parent.
void SeeTheRequest() {
    SeeTheRequestQuietly();
    Note();
}

// The whole line each of the watchdog's rules ends a program with.
std::string BlockedLine() {
    return "The game's shut-down waited " + std::to_string(kTerminationGraceSeconds) +
           " s without a step after it was asked to end: it stops now\n";
}
std::string SpinningLine() {
    return "The game's shut-down spent " + std::to_string(kTerminationGraceSeconds) +
           " s of CPU time without a step after it was asked to end: it stops now\n";
}
std::string BoundLine() {
    return "The game was still running " + std::to_string(kTerminationBoundSeconds) +
           " s after it was asked to end: it stops now\n";
}

// A child that catches the requests, says so through its pipe, then runs
// `body`; its error stream goes to the same pipe, which it fills first when
// `fullErrorStream` is set (its reader never reading on). However the case
// ends, the child is killed and reaped with it.
struct Child {
    pid_t pid = -1;
    int output = -1;
    int notes = -1;         // the read end of the notes pipe
    double cpuSeconds = 0;  // the CPU time it had, once Finish has reaped it

    template <typename Body> explicit Child(Body body, bool fullErrorStream = false) {
        int ends[2];
        int noted[2];
        if (pipe(ends) != 0 || pipe(noted) != 0 || pipe(ready) != 0 || pipe(filled) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ends[0]);
            close(noted[0]);
            noteEnd = noted[1];
            dup2(ends[1], STDERR_FILENO);
            CatchTerminationSignals();
            (void)!write(ends[1], "ready\n", 6);
            if (fullErrorStream) {
                // The parent has read "ready" when its read ends, so the pipe
                // holds only what is filled here.
                char wait;
                (void)!read(ready[0], &wait, 1);
                FillPipe(STDERR_FILENO);
                (void)!write(filled[1], "f", 1);
            }
            body();
            _exit(0);
        }
        close(ends[1]);
        close(noted[1]);
        close(ready[0]);
        close(filled[1]);
        output = ends[0];
        notes = noted[0];
        char said[6];
        for (size_t got = 0; got < sizeof said;) {
            const ssize_t n = read(output, said + got, sizeof said - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (fullErrorStream) {
            (void)!write(ready[1], "r", 1);
            char done;
            (void)!read(filled[0], &done, 1);
        }
        close(ready[1]);
        close(filled[0]);
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0) close(output);
        if (notes >= 0) close(notes);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    int ready[2] = {-1, -1};
    int filled[2] = {-1, -1};
    // Waits for the body's note, up to the case's limit: false when none came.
    bool WaitForNote() {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(owntemp::CaseDeadline() -
                                                                                    owntemp::CaseClock::now());
            if (left.count() <= 0) return false;
            pollfd note = {notes, POLLIN, 0};
            const int n = poll(&note, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            char c;
            return n > 0 && read(notes, &c, 1) == 1;
        }
    }
    // The exit status (-1 when it did not exit by itself within `seconds`
    // or by the case's limit: it is then killed) and everything it wrote.
    int Finish(double seconds, std::string* written) {
        const owntemp::CaseClock::time_point until =
            std::min(owntemp::CaseDeadline(), owntemp::CaseClock::now() + std::chrono::duration_cast<Clock::duration>(
                                                                              std::chrono::duration<double>(seconds)));
        int status = 0;
        int result = -1;
        rusage usage{};
        for (;;) {
            if (wait4(pid, &status, WNOHANG, &usage) == pid) {
                result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (Clock::now() > until) {
                kill(pid, SIGKILL);
                wait4(pid, &status, 0, &usage);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid = -1;
        cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        char buffer[512];
        ssize_t n;
        while ((n = read(output, buffer, sizeof buffer)) > 0) written->append(buffer, static_cast<size_t>(n));
        close(output);
        output = -1;
        return result;
    }
};

class TerminationRequest : public testing::TestWithParam<Request> {};

// The orderly path: the program sees the flag, ends its own way, and the
// watchdog never speaks.
TEST_P(TerminationRequest, SetsTheFlagThatTheProgramEndsOn) {
    Child child([] {
        SeeTheRequestQuietly();
        _exit(7);
    });
    ASSERT_GT(child.pid, 0);
    kill(child.pid, GetParam().signal);
    std::string written;
    EXPECT_EQ(child.Finish(kTerminationBoundSeconds + 5.0, &written), 7);
    EXPECT_EQ(written, "");
}

// A call that never looks at the flag and waits for good: the watchdog ends
// the process after the grace, with its line and its status. Blocked, it
// needs no CPU time to be seen as such, so only the watchdog's own look, not
// the shut-down's work, waits for the host here.
TEST_P(TerminationRequest, EndsAProcessThatDoesNotLookAtTheFlagAfterTheGracePeriod) {
    Child child([] {
        for (;;) pause();  // a library call that cannot be bounded
    });
    ASSERT_GT(child.pid, 0);
    const Clock::time_point sent = Clock::now();
    kill(child.pid, GetParam().signal);
    std::string written;
    EXPECT_EQ(child.Finish(kTerminationBoundSeconds + 5.0, &written), kTerminationOverdueStatus) << "-1: still running";
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    EXPECT_GE(seconds, kTerminationGraceSeconds);
    EXPECT_LT(seconds, kTerminationGraceSeconds + 2.0) << "a blocked shut-down was left to the bound";
    EXPECT_EQ(written, BlockedLine());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationRequest, testing::ValuesIn(kRequests),
                         [](const testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

// Requests that follow the first (a second Ctrl+C, a SIGTERM after the
// terminal closed) do not move the watchdog's time out: the process still
// ends a grace after the first. The later requests are spaced from the
// first so that the last comes within its grace.
TEST(TerminationWatchdog, LaterRequestsDoNotPutTheEndOff) {
    Child child([] {
        SeeTheRequest();
        for (;;) pause();
    });
    ASSERT_GT(child.pid, 0);
    const Clock::time_point sent = Clock::now();
    kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.WaitForNote()) << "the request was not seen";
    int later = 0;
    for (int signal : {SIGINT, SIGHUP, SIGTERM}) {
        ++later;
        std::this_thread::sleep_until(sent + std::chrono::milliseconds(later * kTerminationGraceSeconds * 300));
        kill(child.pid, signal);
    }
    std::string written;
    EXPECT_EQ(child.Finish(kTerminationBoundSeconds + 5.0, &written), kTerminationOverdueStatus);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - sent).count(), kTerminationGraceSeconds + 1.0);
    EXPECT_EQ(written, BlockedLine());
}

// An alarm the process did not get from a request is not taken for one.
TEST(TerminationWatchdog, AnAlarmWithoutARequestEndsNothing) {
    Child child([] {
        alarm(1);
        sleep(2);  // interrupted by the alarm, whose handler returns
        _exit(TerminationRequested() ? 8 : 9);
    });
    ASSERT_GT(child.pid, 0);
    std::string written;
    EXPECT_EQ(child.Finish(10.0, &written), 9);
    EXPECT_EQ(written, "");
}

// An error stream that is a full pipe nobody reads (a script flooding it,
// or a terminal stopped with Ctrl+S): the watchdog's line used to wait in a
// blocking write for good, so SIGTERM never ended the program. The line is
// now tried without waiting and dropped, and so is any line the shut-down
// writes after the request.
struct FullStreamCase {
    const char* name;
    void (*body)();
    int status;
};

void PrintTo(const FullStreamCase& c, std::ostream* out) { *out << c.name; }

const FullStreamCase kFullStreamCases[] = {
    {"StuckEndsThroughTheWatchdog",
     [] {
         for (;;) pause();
     },
     kTerminationOverdueStatus},
    {"AShutDownLineDoesNotHoldTheEnd",
     [] {
         SeeTheRequestQuietly();
         std::fprintf(stderr, "a line of the shut-down\n");
         _exit(7);
     },
     7},
};

class FullErrorStream : public testing::TestWithParam<FullStreamCase> {};

TEST_P(FullErrorStream, DoesNotKeepTheProgramFromEnding) {
    Child child(GetParam().body, true);
    ASSERT_GT(child.pid, 0);
    kill(child.pid, SIGTERM);
    std::string written;
    EXPECT_EQ(child.Finish(kTerminationBoundSeconds + 5.0, &written), GetParam().status) << "-1: still running";
    EXPECT_EQ(written.find_first_not_of('x'), std::string::npos) << "a line went into a full pipe";
}

INSTANTIATE_TEST_SUITE_P(Ends, FullErrorStream, testing::ValuesIn(kFullStreamCases),
                         [](const testing::TestParamInfo<FullStreamCase>& info) {
                             return std::string(info.param.name);
                         });

// Whether one of the threads of `pid` waits for room in a full pipe: in the
// write itself, or, through the stream that never blocks, in the poll
// between its tries.
bool AThreadWaitsInAPipeWrite(pid_t pid) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream wchan(task.path() / "wchan");
        std::string where;
        if (std::getline(wchan, where) &&
            (where.find("pipe_write") != std::string::npos || where.find("poll") != std::string::npos))
            return true;
    }
    return false;
}

// A line of another thread (one with the requests blocked, as the
// screenshot writer's) already waiting in the full stream when the request
// came: nothing interrupted its write, which held stderr's lock, and the
// shut-down's own line waited behind it until the watchdog. The waiting line
// is now dropped at the request, and the shut-down's after it.
TEST(FullErrorStream, ALineWaitingOnAnotherThreadDoesNotHoldTheEnd) {
    Child child(
        [] {
            sigset_t signals;
            GetTerminationSignals(&signals);
            pthread_sigmask(SIG_BLOCK, &signals, nullptr);
            std::thread waiting([] { std::fprintf(stderr, "a line of another thread\n"); });
            pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
            SeeTheRequestQuietly();
            std::fprintf(stderr, "a line of the shut-down\n");
            waiting.join();
            _exit(7);
        },
        true);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(owntemp::WaitUntil([&] { return AThreadWaitsInAPipeWrite(child.pid); })) << "no line waits";
    kill(child.pid, SIGTERM);
    std::string written;
    EXPECT_EQ(child.Finish(kTerminationBoundSeconds + 5.0, &written), 7)
        << "1: ended by the watchdog; -1: still running";
    EXPECT_EQ(written.find_first_not_of('x'), std::string::npos) << "a line went into a full pipe";
}

// A program stopped (SIGSTOP, Ctrl+Z) during its shut-down runs none of it:
// stopped past the grace and continued, it was ended at once by the watchdog
// though its shut-down needed a second more. The grace now starts again at
// the continue; a program stuck for good is still ended after it. The
// shut-down that is still to run is one second of CPU time, under the
// grace's CPU time however slowly the host runs it.
struct StopCase {
    const char* name;
    void (*body)();
    int status;
    std::string (*written)();
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

const StopCase kStopCases[] = {
    {"AShutDownOfOneSecondOfCpuEnds",
     [] {
         SeeTheRequest();
         // CPU time does not pass while stopped: the work is still to do
         // after the continue.
         WorkFor(1.0, 0);
         _exit(7);
     },
     7, [] { return std::string(); }},
    {"AStuckProgramEndsThroughTheWatchdog",
     [] {
         SeeTheRequest();
         for (;;) pause();
     },
     kTerminationOverdueStatus, BlockedLine},
};

class StoppedDuringTheGrace : public testing::TestWithParam<StopCase> {};

TEST_P(StoppedDuringTheGrace, GetsTheGraceAgainOnceContinued) {
    Child child(GetParam().body);
    ASSERT_GT(child.pid, 0);
    kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.WaitForNote()) << "the request was not seen";
    kill(child.pid, SIGSTOP);
    // A stop longer than the grace, from the stop: without the grace started
    // again, the continue would find it spent.
    std::this_thread::sleep_for(std::chrono::milliseconds(kTerminationGraceSeconds * 1000 + 1500));
    kill(child.pid, SIGCONT);
    std::string written;
    EXPECT_EQ(child.Finish(kTerminationBoundSeconds + 5.0, &written), GetParam().status) << written;
    EXPECT_EQ(written, GetParam().written());
}

INSTANTIATE_TEST_SUITE_P(Ends, StoppedDuringTheGrace, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// Busy loops pinned to one core, beside which a child pinned to the same
// core gets a known share of it whatever else the host runs; they end with
// the case, however it ends.
class BusyCore {
public:
    BusyCore(int core, int loops) : core(core) {
        for (int i = 0; i < loops; ++i) {
            const pid_t pid = owncores::BusyLoop(core);
            if (pid > 0) loopPids.push_back(pid);
        }
    }
    ~BusyCore() {
        for (pid_t pid : loopPids) kill(pid, SIGKILL);
        for (pid_t pid : loopPids) waitpid(pid, nullptr, 0);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

    const int core;
    std::vector<pid_t> loopPids;
};

// What the watchdog does with a shut-down, by what the shut-down does after
// the request: how much CPU time it works, how often it notes a step, and
// how many busy loops share its core. Each shut-down is sized in its own CPU
// time, not in the host's seconds, so that a loaded host only makes it
// longer in wall-clock time.
struct ShutDownCase {
    const char* name;
    void (*body)();
    int busyLoops;  // beside it on its core; 0: left where it is
    int status;
    std::string (*written)();
    double minCpuSeconds;  // the CPU time the child had at least, when cut by the CPU grace
    double maxSeconds;     // from the request to the end, at most
};

void PrintTo(const ShutDownCase& c, std::ostream* out) { *out << c.name; }

const ShutDownCase kShutDownCases[] = {
    // Five loops on its core: a sixth of it at most, so 0.7 s of CPU time
    // takes 4.2 s or more, past the grace, without a step: its time on the
    // core and in the core's queue is what keeps it from being taken for
    // blocked.
    {"AStarvedWorkingShutDownEnds",
     [] {
         SeeTheRequest();
         WorkFor(0.7, 0);
         _exit(7);
     },
     5, 7, [] { return std::string(); }, 0, kTerminationBoundSeconds},
    // More CPU time than the grace's, in steps: each step gives the grace
    // again.
    {"AShutDownOfManyStepsEnds",
     [] {
         SeeTheRequest();
         WorkFor(kTerminationGraceSeconds + 1.0, 0.05);
         _exit(7);
     },
     0, 7, [] { return std::string(); }, 0, kTerminationBoundSeconds},
    // A loop that never moves on: its CPU time, not the host's clock, ends
    // it.
    {"ASpinningShutDownIsCut",
     [] {
         SeeTheRequest();
         for (;;) WorkFor(1.0, 0);
     },
     0, kTerminationOverdueStatus, SpinningLine, kTerminationGraceSeconds - 0.2, kTerminationBoundSeconds},
    // A shut-down that keeps noting steps and never ends is cut at the
    // bound.
    {"AShutDownThatNeverEndsIsCutAtTheBound",
     [] {
         SeeTheRequest();
         for (;;) {
             NoteShutDownProgress();
             usleep(20 * 1000);  // the shut-down's pace, a step each 20 ms: not a wait
         }
     },
     0, kTerminationOverdueStatus, BoundLine, 0, kTerminationBoundSeconds + 1.0},
    // Blocked for good beside a library's thread that works half the time
    // (a driver's, or SDL's that wakes now and then): that thread's time is
    // not the shut-down's, which is cut after the grace.
    {"ABlockedShutDownBesideABusyLibraryThreadIsCut",
     [] {
         std::thread([] {
             for (;;) {
                 WorkFor(0.1, 0);
                 usleep(100 * 1000);
             }
         }).detach();
         SeeTheRequest();
         for (;;) pause();
     },
     0, kTerminationOverdueStatus, BlockedLine, 0, kTerminationGraceSeconds + 2.0},
};

class ShutDownWatched : public testing::TestWithParam<ShutDownCase> {};

TEST_P(ShutDownWatched, EndsByWhatItDoesNotByTheHostsSpeed) {
    const ShutDownCase& c = GetParam();
    std::unique_ptr<BusyCore> busy;
    // A core chosen by this process's pid, so that cases run side by side
    // load cores of their own.
    if (c.busyLoops > 0)
        busy = std::make_unique<BusyCore>(owncores::ChosenBy(static_cast<std::size_t>(getpid())), c.busyLoops);
    Child child(c.body);
    ASSERT_GT(child.pid, 0);
    if (busy) {
        ASSERT_EQ(static_cast<int>(busy->loopPids.size()), c.busyLoops);
        ASSERT_TRUE(owncores::Pin(child.pid, busy->core));
    } else {
        // Seconds of CPU time would take longer than the bound on a host
        // loaded many times over: ahead of the host's other programs where
        // this user may raise a priority (as root), at its own otherwise.
        setpriority(PRIO_PROCESS, static_cast<id_t>(child.pid), -10);
    }
    const Clock::time_point sent = Clock::now();
    kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.WaitForNote()) << "the request was not seen";
    std::string written;
    const int status = child.Finish(kTerminationBoundSeconds + 5.0, &written);
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    std::printf("ended with status %d %.2f s after the request, after %.2f s of CPU time\n", status, seconds,
                child.cpuSeconds);
    EXPECT_EQ(status, c.status) << written;
    EXPECT_EQ(written, c.written());
    EXPECT_GE(child.cpuSeconds, c.minCpuSeconds);
    EXPECT_LT(seconds, c.maxSeconds);
    if (c.busyLoops > 0) {
        EXPECT_GT(seconds, kTerminationGraceSeconds) << "not starved past the grace: proves nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, ShutDownWatched, testing::ValuesIn(kShutDownCases),
                         [](const testing::TestParamInfo<ShutDownCase>& info) { return std::string(info.param.name); });

// A thread as SDL starts them: SIGALRM and the requests blocked, SIGCONT
// left as the thread that made it had it.
void* LibraryThread(void*) {
    sigset_t masked;
    sigemptyset(&masked);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGCHLD, SIGWINCH, SIGVTALRM, SIGPROF})
        sigaddset(&masked, signal);
    pthread_sigmask(SIG_BLOCK, &masked, nullptr);
    for (;;) pause();
}

// Stopped right after the request and continued past the grace, with
// library threads beside the main one: the kernel handed the continue to
// one of them while the main thread ran the alarm that had expired during
// the stop, which found the continue neither pending nor handled yet and
// ended the program, in about one such stop in twenty. Many programs are
// stopped at once, so that the old race shows in one run.
TEST(StoppedPastTheGrace, EndsThroughItsShutDownWhicheverThreadTheContinueReaches) {
    constexpr int kPrograms = 48;
    constexpr int kLibraryThreads = 4;
    std::vector<std::unique_ptr<Child>> programs;
    for (int i = 0; i < kPrograms; ++i) {
        programs.push_back(std::make_unique<Child>([] {
            for (int t = 0; t < kLibraryThreads; ++t) {
                pthread_t thread;
                pthread_create(&thread, nullptr, LibraryThread, nullptr);
            }
            SeeTheRequest();
            usleep(200 * 1000);  // a shut-down of a fifth of a second, mostly waiting
            _exit(7);
        }));
        ASSERT_GT(programs.back()->pid, 0);
    }
    for (const auto& program : programs) kill(program->pid, SIGTERM);
    for (const auto& program : programs) {
        ASSERT_TRUE(program->WaitForNote()) << "the request was not seen";
        kill(program->pid, SIGSTOP);
    }
    // A stop past the grace, from the last stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(kTerminationGraceSeconds * 1000 + 300));
    for (const auto& program : programs) kill(program->pid, SIGCONT);
    int overdue = 0;
    for (const auto& program : programs) {
        std::string written;
        const int status = program->Finish(kTerminationBoundSeconds + 5.0, &written);
        EXPECT_EQ(status, 7) << written;
        if (status != 7) ++overdue;
    }
    std::printf("%d of %d programs ended through the watchdog\n", overdue, kPrograms);
}

}  // namespace
