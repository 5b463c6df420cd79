// The shut-down's watchdog: its rules on readings fed to them, what it
// reads of a thread against the kernel's own counts, and the rules kept by
// a real child process whose shut-down blocks, spins, works starved beside
// busy loops or is stopped. The rules' times are the README's: 3 s without
// a step, neither running nor waiting for a core; 3 s of CPU time without a
// step; 30 s after the request; the time stopped not counted.
#include <Process.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CaseDeadline.h"
#include "ChildEvents.h"
#include "OwnCores.h"
#include "ShutDownChild.h"
#include "Watchdog.h"

namespace {

using namespace shutdownchild;

constexpr long long kMs = 1000000LL;
constexpr long long kSecond = 1000 * kMs;
constexpr long long kLook = 100 * kMs;  // the watchdog's look, every tenth of a second

// A stop past the grace, from the moment every thread of the program is
// stopped to the continue: were the time stopped counted, the first look
// after the continue would find the grace spent by the stop alone. Half a
// second past it is five of the watchdog's looks, so that this holds
// whatever the phase of the looks.
constexpr auto kStopPastTheGrace = std::chrono::seconds(kTerminationGraceSeconds) + std::chrono::milliseconds(500);

// A shut-down as the looks see it, by its time since the request (ns): its
// readings then, the wall clock left out.
struct FedShutDown {
    const char* name;
    std::function<ShutDownReading(long long)> at;
    OverdueRule rule;   // the rule that ends it
    long long endsAt;   // at the first look at or after this time since the request
    long long stopAt;   // when it is stopped (SIGSTOP), 0 for never
    long long stopFor;  // and for how long
};

void PrintTo(const FedShutDown& c, std::ostream* out) { *out << c.name; }

const char* RuleName(OverdueRule rule) {
    switch (rule) {
    case OverdueRule::None:
        return "none";
    case OverdueRule::Blocked:
        return "blocked";
    case OverdueRule::Spinning:
        return "spinning";
    case OverdueRule::Bound:
        return "bound";
    }
    return "?";
}

ShutDownReading Reading(long long cpu, long long wait, unsigned long steps, bool runnable) {
    ShutDownReading reading;
    reading.cpu = cpu;
    reading.runQueueWait = wait;
    reading.steps = steps;
    reading.runnable = runnable;
    return reading;
}

const FedShutDown kFedShutDowns[] = {
    {"ABlockedShutDownIsCutAfterThreeSeconds", [](long long) { return Reading(0, 0, 0, false); }, OverdueRule::Blocked,
     3 * kSecond, 0, 0},
    // Woken now and then (a signal, a wait that looks at a flag), on a core
    // half the time, but never able to run at a look.
    {"AShutDownWokenButNeverRunnableIsBlocked", [](long long t) { return Reading(t / 4, t / 4, 0, false); },
     OverdueRule::Blocked, 3 * kSecond, 0, 0},
    // Able to run at each look, but on a core or its queue a fifth of the time.
    {"AShutDownRunningAFifthOfTheTimeIsBlocked", [](long long t) { return Reading(t / 10, t / 10, 0, true); },
     OverdueRule::Blocked, 3 * kSecond, 0, 0},
    // Beside eleven busy loops on its core: a twelfth of it, the rest waiting
    // for its turn. It works, so only the bound ends it.
    {"AStarvedWorkingShutDownIsCutOnlyAtTheBound", [](long long t) { return Reading(t / 12, t - t / 12, 0, true); },
     OverdueRule::Bound, 30 * kSecond, 0, 0},
    {"ASpinningShutDownIsCutAfterThreeSecondsOfCpu", [](long long t) { return Reading(t, 0, 0, true); },
     OverdueRule::Spinning, 3 * kSecond, 0, 0},
    // Half a core, the other half waiting for it: 3 s of CPU time take 6 s.
    {"ASpinningShutDownOnHalfACoreIsCutAfterSixSeconds", [](long long t) { return Reading(t / 2, t / 2, 0, true); },
     OverdueRule::Spinning, 6 * kSecond, 0, 0},
    {"AShutDownOfStepsThatNeverEndsIsCutAtTheBound",
     [](long long t) { return Reading(t, 0, static_cast<unsigned long>(t / (50 * kMs)), true); }, OverdueRule::Bound,
     30 * kSecond, 0, 0},
    // Blocked but for a step every two seconds: each gives the grace again.
    {"ABlockedShutDownThatStepsEveryTwoSecondsIsCutAtTheBound",
     [](long long t) { return Reading(0, 0, static_cast<unsigned long>(t / (2 * kSecond)), false); },
     OverdueRule::Bound, 30 * kSecond, 0, 0},
    {"AShutDownBlockedAfterAStepIsCutThreeSecondsAfterIt",
     [](long long t) { return Reading(0, 0, t >= 2 * kSecond ? 1 : 0, false); }, OverdueRule::Blocked, 5 * kSecond, 0,
     0},
    // Stopped (SIGSTOP) 2 s into a blocked shut-down, for 10 s: the grace
    // starts again at the continue.
    {"ABlockedShutDownStoppedGetsItsGraceAfterTheContinue", [](long long) { return Reading(0, 0, 0, false); },
     OverdueRule::Blocked, 15 * kSecond, 2 * kSecond, 10 * kSecond},
    // Stopped 20 s into a shut-down of steps, for 20 s: the 30 s count from
    // the continue.
    {"AShutDownOfStepsStoppedIsCutThirtySecondsAfterTheContinue",
     [](long long t) { return Reading(t, 0, static_cast<unsigned long>(t / (50 * kMs)), true); }, OverdueRule::Bound,
     70 * kSecond, 20 * kSecond, 20 * kSecond},
};

class WatchdogRules : public testing::TestWithParam<FedShutDown> {};

// Walks the looks from the request on, as the watchdog takes them: every
// tenth of a second, none while stopped, the grace started again at the
// continue. The readings' wall clock starts far from 0, as CLOCK_MONOTONIC's.
TEST_P(WatchdogRules, EndTheShutDownByTheRuleItBreaks) {
    const FedShutDown& c = GetParam();
    const long long requested = 12345 * kSecond;
    const auto reading = [&](long long t) {
        ShutDownReading now = c.at(t);
        now.wall = requested + t;
        return now;
    };
    GraceState grace;
    StartGraceAt(&grace, reading(0));
    OverdueRule rule = OverdueRule::None;
    long long t = 0;
    while (rule == OverdueRule::None && t < 100 * kSecond) {
        t += kLook;
        if (c.stopAt > 0 && t == c.stopAt + kLook) {
            t = c.stopAt + c.stopFor;  // no look while stopped; the continue
            StartGraceAt(&grace, reading(t));
            continue;
        }
        rule = JudgeLook(&grace, reading(t));
    }
    EXPECT_STREQ(RuleName(rule), RuleName(c.rule));
    EXPECT_EQ(t, c.endsAt) << "ended " << t / kMs << " ms after the request";
}

INSTANTIATE_TEST_SUITE_P(Looks, WatchdogRules, testing::ValuesIn(kFedShutDowns),
                         [](const testing::TestParamInfo<FedShutDown>& info) { return std::string(info.param.name); });

// What is left is that of the first rule to come, were the shut-down from
// now on to stand still.
TEST(WatchdogRules, TheGraceLeftIsThatOfTheRuleThatComesFirst) {
    GraceState grace;
    StartGraceAt(&grace, Reading(0, 0, 0, false));
    ShutDownReading now = Reading(0, 0, 0, false);
    now.wall = kSecond;
    EXPECT_EQ(GraceLeftNanoseconds(grace, now), 2 * kSecond) << "blocked for a second of the 3";
    now.cpu = 2500 * kMs;
    EXPECT_EQ(GraceLeftNanoseconds(grace, now), 500 * kMs) << "2.5 s of CPU time of the 3";
    StartGraceAt(&grace, Reading(0, 0, 0, false));
    for (long long t = kLook; t <= 28 * kSecond; t += kLook) {
        ShutDownReading stepping = Reading(t, 0, static_cast<unsigned long>(t / kLook), true);
        stepping.wall = t;
        JudgeLook(&grace, stepping);
    }
    now = Reading(28 * kSecond, 0, 280, true);
    now.wall = 28 * kSecond;
    EXPECT_EQ(GraceLeftNanoseconds(grace, now), 2 * kSecond) << "28 s of the bound's 30";
}

// The counts of one thread as the kernel gives them in its schedstat: time
// on a core, time waiting on a run queue (both in nanoseconds), time slices.
struct SchedStat {
    long long onCpu = -1;
    long long waited = -1;
    long long slices = -1;
};

std::string TaskFile(pid_t tid, const char* name) { return "/proc/self/task/" + std::to_string(tid) + "/" + name; }

SchedStat KernelSchedStat(pid_t tid) {
    SchedStat stat;
    std::ifstream(TaskFile(tid, "schedstat")) >> stat.onCpu >> stat.waited >> stat.slices;
    return stat;
}

// The state letter of /proc's stat for the thread, after its name's
// parentheses.
char KernelState(pid_t tid) {
    std::ifstream file(TaskFile(tid, "stat"));
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// A thread of this process that spins until told to sleep, then sleeps in a
// read of a pipe until the case ends; pinned to `core` when one is given.
class TestThread {
public:
    explicit TestThread(int core) {
        if (pipe(wake) != 0) return;
        thread = std::thread([this, core] {
            if (core >= 0) owncores::Pin(0, core);
            tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
            while (!sleepNow.load()) spun.fetch_add(1, std::memory_order_relaxed);
            char byte;
            (void)!read(wake[0], &byte, 1);
        });
        owntemp::WaitUntil([&] { return tid.load() != 0; }, std::chrono::milliseconds(1));
    }
    ~TestThread() {
        sleepNow.store(true);
        (void)!write(wake[1], "w", 1);
        if (thread.joinable()) thread.join();
        close(wake[0]);
        close(wake[1]);
    }
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;

    // Asleep in its read: the kernel's counts stand still.
    bool Sleep() {
        sleepNow.store(true);
        return owntemp::WaitUntil([&] { return KernelState(tid.load()) == 'S'; }, std::chrono::milliseconds(1));
    }

    std::atomic<pid_t> tid{0};

private:
    int wake[2] = {-1, -1};
    std::atomic<bool> sleepNow{false};
    std::atomic<unsigned long> spun{0};
    std::thread thread;
};

// A thread that waited for its core beside eleven busy loops, then sleeps:
// the watchdog reads the kernel's second number, its wait, which is here
// many times its time on the core, and sees a thread that cannot run.
TEST(WatchdogReadings, ASleepingThreadsWaitIsTheKernelsSecondNumber) {
    const int core = owncores::ChosenBy(static_cast<std::size_t>(getpid()));
    std::vector<pid_t> loops;
    for (int i = 0; i < 11; ++i) loops.push_back(owncores::BusyLoop(core));
    for (pid_t loop : loops) ASSERT_GT(loop, 0);
    TestThread starved(core);
    ASSERT_NE(starved.tid.load(), 0);
    const pid_t tid = starved.tid.load();
    // A tenth of a second on the core, eleven times as long waiting for it.
    ASSERT_TRUE(owntemp::WaitUntil([&] { return KernelSchedStat(tid).onCpu >= 100 * kMs; }));
    for (pid_t loop : loops) kill(loop, SIGKILL);
    for (pid_t loop : loops) waitpid(loop, nullptr, 0);
    ASSERT_TRUE(starved.Sleep()) << "the thread did not fall asleep";
    const SchedStat kernel = KernelSchedStat(tid);
    std::printf("on a core %lld ms, waiting for it %lld ms, %lld slices\n", kernel.onCpu / kMs, kernel.waited / kMs,
                kernel.slices);
    ASSERT_GT(kernel.waited, kernel.onCpu) << "it did not wait more than it ran: proves nothing";
    EXPECT_EQ(ReadRunQueueWait(TaskFile(tid, "schedstat").c_str()), kernel.waited);
    EXPECT_FALSE(ReadRunnable(TaskFile(tid, "stat").c_str()));
}

// A thread that spins can run at every look, and its wait read while it
// waits for its core beside a busy loop lies between the kernel's before
// and after the read.
TEST(WatchdogReadings, AThreadOnTheRunQueueCanRunAndReadsTheKernelsWait) {
    const int core = owncores::ChosenBy(static_cast<std::size_t>(getpid()) + 1);
    const pid_t loop = owncores::BusyLoop(core);
    ASSERT_GT(loop, 0);
    TestThread spinning(core);
    const pid_t tid = spinning.tid.load();
    ASSERT_NE(tid, 0);
    ASSERT_TRUE(owntemp::WaitUntil([&] { return KernelSchedStat(tid).waited >= 100 * kMs; })) << "it never waited";
    const SchedStat before = KernelSchedStat(tid);
    const long long read = ReadRunQueueWait(TaskFile(tid, "schedstat").c_str());
    const bool runnable = ReadRunnable(TaskFile(tid, "stat").c_str());
    const SchedStat after = KernelSchedStat(tid);
    kill(loop, SIGKILL);
    waitpid(loop, nullptr, 0);
    EXPECT_GE(read, before.waited);
    EXPECT_LE(read, after.waited);
    EXPECT_TRUE(runnable);
}

// A file that is not there, or holds no second number, reads as none.
TEST(WatchdogReadings, AMissingOrShortFileReadsAsNone) {
    EXPECT_EQ(ReadRunQueueWait("/proc/self/task/0/schedstat"), -1);
    EXPECT_FALSE(ReadRunnable("/proc/self/task/0/stat"));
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
    EXPECT_EQ(child.Finish(&written), 9);
    EXPECT_EQ(written, "");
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
     kOverdueStatus, BlockedLine},
};

class StoppedDuringTheGrace : public testing::TestWithParam<StopCase> {};

TEST_P(StoppedDuringTheGrace, GetsTheGraceAgainOnceContinued) {
    Child child(GetParam().body);
    ASSERT_GT(child.pid, 0);
    kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.WaitForNote()) << "the request was not seen";
    kill(child.pid, SIGSTOP);
    ASSERT_TRUE(owntemp::WaitUntilStopped(child.pid)) << "the program did not stop, or ended before it";
    ASSERT_TRUE(owntemp::HoldsFor(kStopPastTheGrace, [&] { return owntemp::AllThreadsStopped(child.pid); }))
        << "the program did not stay stopped";
    kill(child.pid, SIGCONT);
    std::string written;
    EXPECT_EQ(child.Finish(&written), GetParam().status) << written;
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

// The pace of a shut-down that never ends: a step each 20 ms, so far inside
// the grace that only the bound can end it.
constexpr auto kStepPace = std::chrono::milliseconds(20);
// A library's thread beside the shut-down, as a driver's or SDL's: a tenth
// of a second of work, then as long idle, so that it works half the time.
constexpr double kLibraryWorkSeconds = 0.1;
constexpr auto kLibraryIdle = std::chrono::milliseconds(100);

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
};

void PrintTo(const ShutDownCase& c, std::ostream* out) { *out << c.name; }

const ShutDownCase kShutDownCases[] = {
    // Eleven loops on its core: a twelfth of it at most, so 0.7 s of CPU
    // time takes 8.4 s or more, past the grace, without a step: its time on
    // the core and in the core's queue, eleven times the first, is what
    // keeps it from being taken for blocked.
    {"AStarvedWorkingShutDownEnds",
     [] {
         SeeTheRequest();
         WorkFor(0.7, 0);
         _exit(7);
     },
     11, 7, [] { return std::string(); }, 0},
    // More CPU time than the grace's, in steps: each step gives the grace
    // again.
    {"AShutDownOfManyStepsEnds",
     [] {
         SeeTheRequest();
         WorkFor(4.0, 0.05);
         _exit(7);
     },
     0, 7, [] { return std::string(); }, 0},
    // A loop that never moves on: its CPU time, not the host's clock, ends
    // it.
    {"ASpinningShutDownIsCut",
     [] {
         SeeTheRequest();
         for (;;) WorkFor(1.0, 0);
     },
     0, kOverdueStatus, SpinningLine, 2.8},
    // A shut-down that keeps noting steps and never ends is cut at the
    // bound.
    {"AShutDownThatNeverEndsIsCutAtTheBound",
     [] {
         SeeTheRequest();
         for (;;) {
             NoteShutDownProgress();
             std::this_thread::sleep_for(kStepPace);
         }
     },
     0, kOverdueStatus, BoundLine, 0},
    // Blocked for good beside a library's thread that works half the time
    // (a driver's, or SDL's that wakes now and then): that thread's time is
    // not the shut-down's, which is cut after the grace.
    {"ABlockedShutDownBesideABusyLibraryThreadIsCut",
     [] {
         StartHoldingRequests([] {
             std::thread([] {
                 for (;;) {
                     WorkFor(kLibraryWorkSeconds, 0);
                     std::this_thread::sleep_for(kLibraryIdle);
                 }
             }).detach();
         });
         SeeTheRequest();
         for (;;) pause();
     },
     0, kOverdueStatus, BlockedLine, 0},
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
    const int status = child.Finish(&written);
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    std::printf("ended with status %d %.2f s after the request, after %.2f s of CPU time\n", status, seconds,
                child.cpuSeconds);
    EXPECT_EQ(status, c.status) << written;
    EXPECT_EQ(written, c.written());
    EXPECT_GE(child.cpuSeconds, c.minCpuSeconds);
    if (c.busyLoops > 0) {
        EXPECT_GT(seconds, 3.0) << "not starved past the grace: proves nothing";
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
    // The shut-down each program runs once continued: a fifth of a second,
    // mostly waiting, far inside the grace, so that only a continue the
    // watchdog took too late ends it through the watchdog.
    static constexpr auto kWaitingShutDown = std::chrono::milliseconds(200);
    std::vector<std::unique_ptr<Child>> programs;
    for (int i = 0; i < kPrograms; ++i) {
        programs.push_back(std::make_unique<Child>([] {
            StartHoldingRequests([] {
                for (int t = 0; t < kLibraryThreads; ++t) {
                    pthread_t thread;
                    pthread_create(&thread, nullptr, LibraryThread, nullptr);
                }
            });
            SeeTheRequest();
            std::this_thread::sleep_for(kWaitingShutDown);
            _exit(7);
        }));
        ASSERT_GT(programs.back()->pid, 0);
    }
    for (const auto& program : programs) kill(program->pid, SIGTERM);
    for (const auto& program : programs) {
        ASSERT_TRUE(program->WaitForNote()) << "the request was not seen";
        kill(program->pid, SIGSTOP);
    }
    // A program that ended its shut-down before its stop proves nothing,
    // but is no fault.
    for (const auto& program : programs)
        ASSERT_TRUE(owntemp::WaitUntilStopped(program->pid) || owntemp::Ended(program->pid))
            << "a program did not stop";
    ASSERT_TRUE(owntemp::HoldsFor(kStopPastTheGrace, [&] {
        for (const auto& program : programs)
            if (!owntemp::AllThreadsStopped(program->pid) && !owntemp::Ended(program->pid)) return false;
        return true;
    })) << "a program did not stay stopped";
    for (const auto& program : programs) kill(program->pid, SIGCONT);
    int overdue = 0;
    for (const auto& program : programs) {
        std::string written;
        const int status = program->Finish(&written);
        EXPECT_EQ(status, 7) << written;
        if (status != 7) ++overdue;
    }
    std::printf("%d of %d programs ended through the watchdog\n", overdue, kPrograms);
}

}  // namespace
