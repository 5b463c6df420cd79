// The shut-down's watchdog: its rules on readings fed to them, what it
// reads of a thread against the kernel's own counts, and the rules kept by
// a real child process whose shut-down blocks, spins, works starved beside
// busy loops, waits for a starved thread of a library's or is stopped. The
// rules' times are the README's: 3 s without a step, neither running nor
// waiting for a core; 3 s of CPU time without a step; 30 s of time the
// shut-down could run after the request; the time stopped or paused not
// counted.
#include <Process.h>
#include <WatchdogTesting.h>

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
#include <cstring>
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

// How the walk of the looks leaves the shut-down for a while.
enum class Gap {
    None,
    Stopped,  // SIGSTOP, then SIGCONT: the continue starts the grace again
    Paused,   // a freezer or a virtual machine's host: the next look comes late
};

// A shut-down as the looks see it, by its time since the request (ns): its
// readings then, the wall clock left out.
struct FedShutDown {
    const char* name;
    std::function<ShutDownReading(long long)> at;
    OverdueRule rule;  // the rule that ends it
    long long endsAt;  // at the first look at or after this time since the request
    Gap gap = Gap::None;
    long long gapAt = 0;   // when the gap begins
    long long gapFor = 0;  // and how long it lasts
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

// Asleep in a wait on the X server, which works (or waits for its core)
// `share` of the time, or stands stopped.
ShutDownReading WaitingOnServer(long long serverWork, bool serverRunnable) {
    ShutDownReading reading = Reading(0, 0, 0, false);
    reading.serverWork = serverWork;
    reading.serverRunnable = serverRunnable;
    return reading;
}

unsigned long StepsEvery(long long t, long long period) { return static_cast<unsigned long>(t / period); }

const FedShutDown kFedShutDowns[] = {
    {"ABlockedShutDownIsCutAfterThreeSeconds", [](long long) { return Reading(0, 0, 0, false); }, OverdueRule::Blocked,
     3 * kSecond},
    // Woken now and then (a signal, a wait that looks at a flag), on a core
    // half the time, but never able to run at a look.
    {"AShutDownWokenButNeverRunnableIsBlocked", [](long long t) { return Reading(t / 4, t / 4, 0, false); },
     OverdueRule::Blocked, 3 * kSecond},
    // Able to run at each look, but on a core or its queue a fifth of the time.
    {"AShutDownRunningAFifthOfTheTimeIsBlocked", [](long long t) { return Reading(t / 10, t / 10, 0, true); },
     OverdueRule::Blocked, 3 * kSecond},
    // On a core a third of the time (a host that gives it that much): it
    // works, so only its CPU time without a step ends it, 3 s of it in 9 s.
    {"AShutDownRunningAThirdOfTheTimeIsCutOnlyByItsCpu", [](long long t) { return Reading(t / 3, 0, 0, true); },
     OverdueRule::Spinning, 9 * kSecond},
    // Beside eleven busy loops on its core: a twelfth of it, the rest waiting
    // for its turn. It works; the bound leaves out its wait, so its 3 s of
    // CPU time without a step end it, after 36 s.
    {"AStarvedShutDownIsCutByItsCpuNotByTheWallClock", [](long long t) { return Reading(t / 12, t - t / 12, 0, true); },
     OverdueRule::Spinning, 36 * kSecond},
    // The same in steps: only 30 s in which it ran, 360 s of the wall clock.
    {"AStarvedShutDownOfStepsIsCutWhenItHasRunThirtySeconds",
     [](long long t) { return Reading(t / 12, t - t / 12, StepsEvery(t, 50 * kMs), true); }, OverdueRule::Bound,
     360 * kSecond},
    {"ASpinningShutDownIsCutAfterThreeSecondsOfCpu", [](long long t) { return Reading(t, 0, 0, true); },
     OverdueRule::Spinning, 3 * kSecond},
    // Half a core, the other half waiting for it: 3 s of CPU time take 6 s.
    {"ASpinningShutDownOnHalfACoreIsCutAfterSixSeconds", [](long long t) { return Reading(t / 2, t / 2, 0, true); },
     OverdueRule::Spinning, 6 * kSecond},
    {"AShutDownOfStepsThatNeverEndsIsCutAtTheBound",
     [](long long t) { return Reading(t, 0, StepsEvery(t, 50 * kMs), true); }, OverdueRule::Bound, 30 * kSecond},
    // Blocked but for a step every two seconds: each gives the grace again.
    {"ABlockedShutDownThatStepsEveryTwoSecondsIsCutAtTheBound",
     [](long long t) { return Reading(0, 0, StepsEvery(t, 2 * kSecond), false); }, OverdueRule::Bound, 30 * kSecond},
    {"AShutDownBlockedAfterAStepIsCutThreeSecondsAfterIt",
     [](long long t) { return Reading(0, 0, t >= 2 * kSecond ? 1 : 0, false); }, OverdueRule::Blocked, 5 * kSecond},
    // Waiting on a local X server that works half the time: not blocked,
    // and with no CPU time of its own only the bound ends it.
    {"AShutDownWaitingOnAWorkingXServerIsCutOnlyAtTheBound", [](long long t) { return WaitingOnServer(t / 2, true); },
     OverdueRule::Bound, 30 * kSecond},
    // The X server stopped (SIGSTOP): it cannot run, so the wait on it is
    // a blocked shut-down, however much it had worked before.
    {"AShutDownWaitingOnAStoppedXServerIsBlocked",
     [](long long t) { return WaitingOnServer(t < kSecond ? t / 2 : kSecond / 2, t < kSecond); }, OverdueRule::Blocked,
     3900 * kMs},
    // Stopped (SIGSTOP) 2 s into a blocked shut-down, for 10 s: the grace
    // starts again at the continue.
    {"ABlockedShutDownStoppedGetsItsGraceAfterTheContinue", [](long long) { return Reading(0, 0, 0, false); },
     OverdueRule::Blocked, 15 * kSecond, Gap::Stopped, 2 * kSecond, 10 * kSecond},
    // Stopped 20 s into a shut-down of steps, for 20 s: the 30 s count from
    // the continue.
    {"AShutDownOfStepsStoppedIsCutThirtySecondsAfterTheContinue",
     [](long long t) { return Reading(t, 0, StepsEvery(t, 50 * kMs), true); }, OverdueRule::Bound, 70 * kSecond,
     Gap::Stopped, 20 * kSecond, 20 * kSecond},
    // Paused without a continue (a freezer) 2 s into a blocked shut-down,
    // for 10 s: the late look counts two looks' time, so the grace ends
    // 0.8 s of looks after it.
    {"ABlockedShutDownPausedCountsNoneOfThePause", [](long long) { return Reading(0, 0, 0, false); },
     OverdueRule::Blocked, 12900 * kMs, Gap::Paused, 2 * kSecond, 10 * kSecond},
    // Paused 20 s into a shut-down of steps, for 20 s: the bound's 30 s are
    // the time it could run.
    {"AShutDownOfStepsPausedIsCutAtTheBoundOfTheTimeItCouldRun",
     [](long long t) { return Reading(0, 0, StepsEvery(t, 50 * kMs), false); }, OverdueRule::Bound, 49900 * kMs,
     Gap::Paused, 20 * kSecond, 20 * kSecond},
};

class WatchdogRules : public testing::TestWithParam<FedShutDown> {};

// Walks the looks from the request on, as the watchdog takes them: every
// tenth of a second, none while stopped or paused, the grace started again
// at a continue, the look after a pause late by it. The readings' wall
// clock starts far from 0, as CLOCK_MONOTONIC's.
TEST_P(WatchdogRules, EndTheShutDownByTheRuleItBreaks) {
    const FedShutDown& c = GetParam();
    const long long requested = 12345 * kSecond;
    const auto reading = [&](long long t) {
        ShutDownReading now = c.at(t);
        now.wall = requested + t;
        return now;
    };
    GraceState grace;
    WatchdogStartGrace(&grace, reading(0));
    OverdueRule rule = OverdueRule::None;
    long long t = 0;
    while (rule == OverdueRule::None && t < 400 * kSecond) {
        t += kLook;
        if (c.gap == Gap::Stopped && t == c.gapAt + kLook) {
            t = c.gapAt + c.gapFor;  // no look while stopped; the continue
            WatchdogStartGrace(&grace, reading(t));
            continue;
        }
        if (c.gap == Gap::Paused && t == c.gapAt + kLook) t += c.gapFor;  // the look comes late
        rule = WatchdogJudgeLook(&grace, reading(t));
    }
    EXPECT_STREQ(RuleName(rule), RuleName(c.rule));
    EXPECT_EQ(t, c.endsAt) << "ended " << t / kMs << " ms after the request";
}

INSTANTIATE_TEST_SUITE_P(Looks, WatchdogRules, testing::ValuesIn(kFedShutDowns),
                         [](const testing::TestParamInfo<FedShutDown>& info) { return std::string(info.param.name); });

// What is left is that of the first rule to come, were the shut-down from
// now on to stand still; a look that has not come since a pause takes no
// more of it than a late look would.
TEST(WatchdogRules, TheGraceLeftIsThatOfTheRuleThatComesFirst) {
    GraceState grace;
    WatchdogStartGrace(&grace, Reading(0, 0, 0, false));
    ShutDownReading now = Reading(0, 0, 0, false);
    for (now.wall = kLook; now.wall <= kSecond; now.wall += kLook) WatchdogJudgeLook(&grace, now);
    now.wall = kSecond;
    EXPECT_EQ(WatchdogGraceLeft(grace, now), 2 * kSecond) << "blocked for a second of the 3";
    now.wall = kSecond + 50 * kMs;
    EXPECT_EQ(WatchdogGraceLeft(grace, now), 1950 * kMs) << "between two looks";
    now.wall = 11 * kSecond;
    EXPECT_EQ(WatchdogGraceLeft(grace, now), 2 * kSecond - 2 * kLook) << "a pause of 10 s since the last look";
    now.wall = kSecond;
    now.cpu = 2500 * kMs;
    EXPECT_EQ(WatchdogGraceLeft(grace, now), 500 * kMs) << "2.5 s of CPU time of the 3";
    WatchdogStartGrace(&grace, Reading(0, 0, 0, false));
    for (long long t = kLook; t <= 28 * kSecond; t += kLook) {
        ShutDownReading stepping = Reading(t, 0, static_cast<unsigned long>(t / kLook), true);
        stepping.wall = t;
        WatchdogJudgeLook(&grace, stepping);
    }
    now = Reading(28 * kSecond, 0, 280, true);
    now.wall = 28 * kSecond;
    EXPECT_EQ(WatchdogGraceLeft(grace, now), 2 * kSecond) << "28 s of the bound's 30";
}

// One thread's counts at two reads, `since` apart, folded: its share of the
// time between as the looks count it.
struct FoldCase {
    const char* name;
    KeptTask kept;   // what the reads kept of it
    TaskCounts now;  // what /proc gives now
    long long since;
    TaskShare share;  // its run and wait between
};

void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }

KeptTask Kept(long long run, long long kernelWait, long long wait, bool runnable) {
    KeptTask kept;
    kept.id = 42;
    kept.run = run;
    kept.kernelWait = kernelWait;
    kept.wait = wait;
    kept.runnable = runnable;
    return kept;
}

TaskCounts Counts(long long run, long long wait, bool runnable) {
    TaskCounts counts;
    counts.run = run;
    counts.wait = wait;
    counts.runnable = runnable;
    return counts;
}

const FoldCase kFolds[] = {
    {"ANewThreadCountsWhatItHad", Kept(0, 0, 0, false), Counts(5 * kMs, 3 * kMs, false), kLook, {5 * kMs, 3 * kMs}},
    {"ARunAndAWaitCountAsTheKernelSays",
     Kept(10 * kMs, 4 * kMs, 4 * kMs, true),
     Counts(15 * kMs, 6 * kMs, true),
     kLook,
     {5 * kMs, 2 * kMs}},
    // Ready to run at both reads, with no turn between: the kernel has not
    // added the wait yet, the fold counts it.
    {"AThreadThatHadNoTurnWaitedTheWholeTime",
     Kept(10 * kMs, 4 * kMs, 4 * kMs, true),
     Counts(10 * kMs, 4 * kMs, true),
     kLook,
     {0, kLook}},
    // Its turn at last: the kernel adds 250 ms of wait, of which 200 were
    // counted already.
    {"TheKernelsWaitOnceItCatchesUpAddsOnlyWhatIsNew",
     Kept(10 * kMs, 4 * kMs, 204 * kMs, true),
     Counts(12 * kMs, 254 * kMs, true),
     kLook,
     {2 * kMs, 50 * kMs}},
    {"AThreadAsleepAtBothReadsHadNothing",
     Kept(10 * kMs, 4 * kMs, 4 * kMs, false),
     Counts(10 * kMs, 4 * kMs, false),
     kLook,
     {0, 0}},
    // Woken since the last read: its wait so far is not known.
    {"AThreadWokenSinceTheLastReadIsNotCreditedAWait",
     Kept(10 * kMs, 4 * kMs, 4 * kMs, false),
     Counts(10 * kMs, 4 * kMs, true),
     kLook,
     {0, 0}},
    // Its number taken by a new thread after it ended: the new one's counts.
    {"ANewThreadUnderAnEndedOnesNumberCountsAnew",
     Kept(100 * kMs, 50 * kMs, 50 * kMs, false),
     Counts(5 * kMs, 2 * kMs, false),
     kLook,
     {5 * kMs, 2 * kMs}},
    {"AThreadThatCannotBeReadHadNothing", Kept(10 * kMs, 4 * kMs, 4 * kMs, true), Counts(-1, -1, false), kLook, {0, 0}},
};

class TaskFolds : public testing::TestWithParam<FoldCase> {};

TEST_P(TaskFolds, GiveTheThreadsShareOfTheTimeBetween) {
    const FoldCase& c = GetParam();
    KeptTask kept = c.kept;
    const TaskShare share = WatchdogFoldTaskCounts(&kept, c.now, c.since);
    EXPECT_EQ(share.run, c.share.run);
    EXPECT_EQ(share.wait, c.share.wait);
}

INSTANTIATE_TEST_SUITE_P(Reads, TaskFolds, testing::ValuesIn(kFolds),
                         [](const testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// A thread that waits 5 s for its one turn, read every tenth of a second:
// the looks count the 5 s as they pass, and the kernel's 5.03 s when it
// runs add only the 30 ms beyond them.
TEST(TaskFolds, ALongWaitForOneTurnIsCountedAsItPassesAndOnce) {
    KeptTask kept;
    WatchdogFoldTaskCounts(&kept, Counts(kMs, 0, true), 0);
    long long waited = 0;
    for (int look = 0; look < 50; ++look) waited += WatchdogFoldTaskCounts(&kept, Counts(kMs, 0, true), kLook).wait;
    EXPECT_EQ(waited, 5 * kSecond);
    const TaskShare turn = WatchdogFoldTaskCounts(&kept, Counts(2 * kMs, 5030 * kMs, false), kLook);
    EXPECT_EQ(waited + turn.wait, 5030 * kMs);
    EXPECT_EQ(turn.run, kMs);
}

// The files' text as the kernel writes it, and text that is not that.
struct ParseCase {
    const char* name;
    const char* schedstat;
    const char* stat;
    TaskCounts counts;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

const ParseCase kParses[] = {
    {"ARunningThread", "123456 7890 12\n", "77 (game) R 1 77 77 0 -1", Counts(123456, 7890, true)},
    {"ASleepingThread", "5 6 7\n", "77 (game) S 1 77", Counts(5, 6, false)},
    {"AStoppedProcess", "5 6 7\n", "77 (Xvfb) T 1 77", Counts(5, 6, false)},
    // A name may hold spaces and parentheses: the state follows the last.
    {"ANameWithParentheses", "5 6 7\n", "77 (a) R (b) S 1 77", Counts(5, 6, false)},
    {"ANameThatLooksLikeAState", "5 6 7\n", "77 (x) R) S 1", Counts(5, 6, false)},
    {"NoStatText", "5 6 7\n", "", Counts(5, 6, false)},
    {"OneNumberOnly", "5\n", "77 (game) R", Counts(-1, -1, false)},
    {"NotNumbers", "a b c\n", "77 (game) R", Counts(-1, -1, false)},
    {"ANumberPastAnyCount", "99999999999999999999999 1 1\n", "77 (game) R", Counts(-1, -1, false)},
};

class TaskTexts : public testing::TestWithParam<ParseCase> {};

TEST_P(TaskTexts, ReadAsTheKernelMeansThem) {
    const ParseCase& c = GetParam();
    const TaskCounts counts =
        WatchdogParseTaskCounts(c.schedstat, std::strlen(c.schedstat), c.stat, std::strlen(c.stat));
    EXPECT_EQ(counts.run, c.counts.run);
    EXPECT_EQ(counts.wait, c.counts.wait);
    EXPECT_EQ(counts.runnable, c.counts.runnable);
}

INSTANTIATE_TEST_SUITE_P(Reads, TaskTexts, testing::ValuesIn(kParses),
                         [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// An X server's lock file holds its process id, right-aligned in ten
// columns and a newline; anything else names no server.
TEST(TaskTexts, AServersLockFileNamesItsProcessOrNone) {
    const struct {
        const char* text;
        long pid;
    } locks[] = {{"      1234\n", 1234}, {"1234", 1234},     {"", 0}, {"     -1234\n", 0}, {"1\n", 0}, {"12x4\n", 0},
                 {"99999999999\n", 0},   {"1234\n5678\n", 0}};
    for (const auto& lock : locks)
        EXPECT_EQ(WatchdogParseServerLock(lock.text, std::strlen(lock.text)), lock.pid) << '"' << lock.text << '"';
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

TaskCounts ReadThread(pid_t tid) {
    return WatchdogReadTaskCounts(TaskFile(tid, "schedstat").c_str(), TaskFile(tid, "stat").c_str());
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

// A thread that waited for its core beside three busy loops, then sleeps:
// the watchdog reads the kernel's two numbers, its time on the core and
// its wait, which is here several times the first, and sees a thread that
// cannot run.
TEST(WatchdogReadings, ASleepingThreadsCountsAreTheKernels) {
    const int core = owncores::ChosenBy(static_cast<std::size_t>(getpid()));
    std::vector<pid_t> loops;
    for (int i = 0; i < 3; ++i) loops.push_back(owncores::BusyLoop(core));
    for (pid_t loop : loops) ASSERT_GT(loop, 0);
    TestThread starved(core);
    ASSERT_NE(starved.tid.load(), 0);
    const pid_t tid = starved.tid.load();
    // 50 ms on the core, three times as long waiting for it.
    ASSERT_TRUE(owntemp::WaitUntil([&] { return KernelSchedStat(tid).onCpu >= 50 * kMs; }));
    for (pid_t loop : loops) kill(loop, SIGKILL);
    for (pid_t loop : loops) waitpid(loop, nullptr, 0);
    ASSERT_TRUE(starved.Sleep()) << "the thread did not fall asleep";
    const SchedStat kernel = KernelSchedStat(tid);
    std::printf("on a core %lld ms, waiting for it %lld ms, %lld slices\n", kernel.onCpu / kMs, kernel.waited / kMs,
                kernel.slices);
    ASSERT_GT(kernel.waited, kernel.onCpu) << "it did not wait more than it ran: proves nothing";
    const TaskCounts read = ReadThread(tid);
    EXPECT_EQ(read.run, kernel.onCpu);
    EXPECT_EQ(read.wait, kernel.waited);
    EXPECT_FALSE(read.runnable);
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
    const TaskCounts read = ReadThread(tid);
    const SchedStat after = KernelSchedStat(tid);
    kill(loop, SIGKILL);
    waitpid(loop, nullptr, 0);
    EXPECT_GE(read.wait, before.waited);
    EXPECT_LE(read.wait, after.waited);
    EXPECT_TRUE(read.runnable);
}

// A file that is not there reads as none.
TEST(WatchdogReadings, AMissingFileReadsAsNone) {
    const TaskCounts read = WatchdogReadTaskCounts("/proc/self/task/0/schedstat", "/proc/self/task/0/stat");
    EXPECT_EQ(read.run, -1);
    EXPECT_EQ(read.wait, -1);
    EXPECT_FALSE(read.runnable);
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

// Busy loops pinned to one core, beside which a thread pinned to the same
// core gets a known share of it at most, whatever else the host runs; they
// end with the case, however it ends.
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
// A library's thread beside a blocked shut-down, as SDL's that wakes now and
// then: a millisecond of work four times a second.
constexpr double kWakerWorkSeconds = 0.001;
constexpr auto kWakerIdle = std::chrono::milliseconds(250);

// A starved shut-down works, without a step, on a core beside busy loops
// until the parent has seen it go on half a second (five looks) past the
// grace; its threads then get a seventh of that core at most, so that their
// CPU time alone is well under the quarter that keeps a shut-down from being
// taken for blocked: the time they wait for their turn is what keeps it.
// The loops stop with the case: a core for some 3.5 s, whatever the host's
// load.
constexpr int kStarvingLoops = 6;
constexpr auto kStarvedPastTheGrace = kStopPastTheGrace;
// The core the starved shut-down's working thread keeps to, set before the
// child is made.
int starvedCore = -1;

// Work without a step, a millisecond of CPU time at a time, until the
// parent's word.
void WorkUntilTold() {
    while (!Told()) WorkFor(0.001, 0);
}

// The lines a screenshot under way leaves for the watchdog's cut.
constexpr char kCutScreenshot[] = "Screenshot shot0007.png was not finished: the game was asked to end\n";

// What the watchdog does with a shut-down, by what the shut-down does after
// the request: how much CPU time it works, how often it notes a step, what
// it waits for and whether it is starved. Each shut-down is sized in its
// own CPU time, or waits for the parent's word, not for the host's seconds,
// so that a loaded host only makes it longer in wall-clock time.
struct ShutDownCase {
    const char* name;
    void (*body)();
    bool starved;  // beside busy loops on its worker's core, until told
    int status;
    std::string (*written)();
    double minCpuSeconds;  // the CPU time the child had at least, when cut by the CPU grace
};

void PrintTo(const ShutDownCase& c, std::ostream* out) { *out << c.name; }

const ShutDownCase kShutDownCases[] = {
    // Its one thread starved on its core.
    {"AStarvedWorkingShutDownEnds",
     [] {
         owncores::Pin(0, starvedCore);
         SeeTheRequest();
         WorkUntilTold();
         _exit(7);
     },
     true, 7, [] { return std::string(); }, 0},
    // Asleep in a wait for a library's thread (a driver's cache writer)
    // that works starved: that thread's work is the shut-down's progress.
    {"AShutDownWaitingForAStarvedLibraryThreadEnds",
     [] {
         static int start[2];
         if (pipe(start) != 0) _exit(9);
         std::thread library;
         StartHoldingRequests([&] {
             library = std::thread([] {
                 char go;
                 (void)!read(start[0], &go, 1);
                 owncores::Pin(0, starvedCore);
                 WorkUntilTold();
             });
         });
         SeeTheRequest();
         (void)!write(start[1], "g", 1);
         library.join();
         _exit(7);
     },
     true, 7, [] { return std::string(); }, 0},
    // More CPU time than the grace's, in steps: each step gives the grace
    // again.
    {"AShutDownOfManyStepsEnds",
     [] {
         SeeTheRequest();
         WorkFor(4.0, 0.05);
         _exit(7);
     },
     false, 7, [] { return std::string(); }, 0},
    // A loop that never moves on: its CPU time, not the host's clock, ends
    // it.
    {"ASpinningShutDownIsCut",
     [] {
         SeeTheRequest();
         for (;;) WorkFor(1.0, 0);
     },
     false, kOverdueStatus, SpinningLine, 2.8},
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
     false, kOverdueStatus, BoundLine, 0},
    // Blocked for good beside a library's thread that wakes now and then
    // for a moment: its little work does not keep the shut-down going.
    {"ABlockedShutDownBesideALibraryThreadThatWakesIsCut",
     [] {
         StartHoldingRequests([] {
             std::thread([] {
                 for (;;) {
                     WorkFor(kWakerWorkSeconds, 0);
                     std::this_thread::sleep_for(kWakerIdle);
                 }
             }).detach();
         });
         SeeTheRequest();
         for (;;) pause();
     },
     false, kOverdueStatus, BlockedLine, 0},
    // Blocked with a screenshot under way: the cut names it before its own
    // line, as the last note had it.
    {"ABlockedShutDownsCutNamesWhatItLeavesUnfinished",
     [] {
         NoteWorkTheEndCuts("Screenshot shot0006.png was not finished: the game was asked to end\n");
         NoteWorkTheEndCuts(kCutScreenshot);
         SeeTheRequest();
         for (;;) pause();
     },
     false, kOverdueStatus, [] { return kCutScreenshot + BlockedLine(); }, 0},
};

class ShutDownWatched : public testing::TestWithParam<ShutDownCase> {};

TEST_P(ShutDownWatched, EndsByWhatItDoesNotByTheHostsSpeed) {
    const ShutDownCase& c = GetParam();
    std::unique_ptr<BusyCore> busy;
    // A core chosen by this process's pid, so that cases run side by side
    // load cores of their own.
    if (c.starved) {
        busy = std::make_unique<BusyCore>(owncores::ChosenBy(static_cast<std::size_t>(getpid())), kStarvingLoops);
        ASSERT_EQ(static_cast<int>(busy->loopPids.size()), kStarvingLoops);
        starvedCore = busy->core;
    }
    Child child(c.body);
    ASSERT_GT(child.pid, 0);
    if (!c.starved) {
        // Seconds of CPU time would take longer than the bound on a host
        // loaded many times over: ahead of the host's other programs where
        // this user may raise a priority (as root), at its own otherwise.
        setpriority(PRIO_PROCESS, static_cast<id_t>(child.pid), -10);
    }
    const Clock::time_point sent = Clock::now();
    kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.WaitForNote()) << "the request was not seen";
    bool starvedPastTheGrace = false;
    if (c.starved) {
        starvedPastTheGrace = owntemp::HoldsFor(kStarvedPastTheGrace, [&] { return !owntemp::Ended(child.pid); });
        child.Tell();
    }
    std::string written;
    const int status = child.Finish(&written);
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    std::printf("ended with status %d %.2f s after the request, after %.2f s of CPU time\n", status, seconds,
                child.cpuSeconds);
    EXPECT_EQ(status, c.status) << written;
    EXPECT_EQ(written, c.written());
    EXPECT_GE(child.cpuSeconds, c.minCpuSeconds);
    if (c.starved) {
        EXPECT_TRUE(starvedPastTheGrace) << "ended before the parent's word";
        // Its CPU time alone would have been taken for a blocked shut-down.
        EXPECT_LT(child.cpuSeconds * kLivelyShareDivisor, std::chrono::duration<double>(kStarvedPastTheGrace).count())
            << "not starved: proves nothing";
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
