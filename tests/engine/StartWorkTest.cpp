// The start's clock: the budget is the game thread's CPU time inside the
// start's readings since it was opened, checked as work goes, and the end
// request stops work whether a budget is open or not.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "Process.h"
#include "StartWork.h"

namespace {

constexpr uint64_t kMs = 1000 * 1000;

uint64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Work of the thread's own, asking the clock as a decoder does, until it
// says to stop, or for two seconds of CPU time past the budget when it
// does not; the CPU time the budget counted then.
uint64_t WorkUntilStopped(uint64_t budget) {
    const uint64_t start = ThreadCpuNs();
    volatile uint64_t sum = 0;
    while (CheckStartWork() == kStartWorkGoesOn && ThreadCpuNs() - start < budget + 2000 * kMs)
        for (int i = 0; i < 1000; ++i) sum = sum + uint64_t(i);
    return StartWorkUsedNs();
}

// Work that asks nothing, for ns of the thread's CPU time.
void WorkFor(uint64_t ns) {
    const uint64_t start = ThreadCpuNs();
    volatile uint64_t sum = 0;
    while (ThreadCpuNs() - start < ns)
        for (int i = 0; i < 1000; ++i) sum = sum + uint64_t(i);
}

TEST(StartWork, OutOfABudgetWorkGoesOn) {
    EndStartWork();
    EXPECT_FALSE(StartWorkOpen());
    EXPECT_EQ(CheckStartWork(), kStartWorkGoesOn);
    EXPECT_FALSE(StartWorkStops());
    EXPECT_FALSE(StartWorkSpent());
    EXPECT_EQ(StartWorkUsedNs(), 0u);
}

// The budget is spent by the calling thread's CPU time inside the start's
// readings: once a reading has worked for it, not before, and the verdict
// soon after it: the CPU clock is read once a millisecond of the monotonic
// clock, and a thread takes no more CPU time than the time that passes;
// but on a virtual machine the thread's CPU clock is seen to jump by 10 to
// 20 ms between two readings a microsecond apart on a loaded host (the
// time its host took the processor away, counted late), and the bound
// leaves room for that. Neither the thread's work between readings nor
// another thread's work during one is counted.
TEST(StartWork, TheBudgetIsSpentByTheThreadsCpuTime) {
    for (const uint64_t budget : {uint64_t(0), 5 * kMs, 40 * kMs}) {
        SCOPED_TRACE(budget);
        BeginStartWork(budget);
        EXPECT_TRUE(StartWorkOpen());
        WorkFor(20 * kMs);
        EXPECT_EQ(StartWorkUsedNs(), 0u) << "work outside a reading was charged";
        std::atomic<bool> done{false};
        std::thread other([&done] {
            volatile uint64_t sum = 0;
            while (!done) sum = sum + 1;
        });
        uint64_t used = 0;
        uint64_t reading = 0;
        {
            const uint64_t before = ThreadCpuNs();
            const StartWorkReading span("felt.png");
            used = WorkUntilStopped(budget);
            reading = ThreadCpuNs() - before;
        }
        done = true;
        other.join();
        EXPECT_EQ(CheckStartWork(), kStartWorkSpent);
        EXPECT_TRUE(StartWorkSpent());
        EXPECT_TRUE(StartWorkStops());
        EXPECT_GE(used, budget);
        EXPECT_GE(reading, budget) << "spent before the reading had worked for it";
        EXPECT_LE(used, reading);
        EXPECT_LT(used, budget + 50 * kMs) << "the verdict came late";
        EndStartWork();
        EXPECT_EQ(CheckStartWork(), kStartWorkGoesOn) << "closed";
    }
}

// A reading within a reading is charged once, with the outermost; asks of
// the budget from outside every reading are counted, and charge nothing.
TEST(StartWork, AReadingWithinAReadingIsChargedOnceAndAsksOutsideAreCounted) {
    BeginStartWork(60 * 1000 * kMs);
    const uint64_t before = ThreadCpuNs();
    {
        const StartWorkReading reading("felt.png");
        {
            const StartWorkReading within("wood.png");
            WorkFor(10 * kMs);
            EXPECT_EQ(CheckStartWork(), kStartWorkGoesOn);
        }
        WorkFor(10 * kMs);
        EXPECT_FALSE(StartWorkSpent());
    }
    const uint64_t outer = ThreadCpuNs() - before;
    const uint64_t used = StartWorkUsedNs();
    EXPECT_GE(used, 20 * kMs);
    EXPECT_LE(used, outer);
    EXPECT_EQ(StartWorkAsksOutsideReading(), 0u);
    EXPECT_EQ(CheckStartWork(), kStartWorkGoesOn);
    EXPECT_FALSE(StartWorkSpent());
    EXPECT_EQ(StartWorkAsksOutsideReading(), 2u);
    EXPECT_EQ(StartWorkUsedNs(), used);
    EndStartWork();
    EXPECT_EQ(StartWorkAsksOutsideReading(), 0u) << "closed";
}

// A model is read in spans within its span (the file's, then lib3ds's read
// of its bytes, which names no file): wherever within them the budget runs
// out, and whether an ask or the span's end sees it, the file it ran out
// in is the outermost span's, the one the start's line names.
TEST(StartWork, ABudgetSpentWithinANestedReadingNamesTheOutermostFile) {
    enum class Where { Within, AfterWithin };
    const struct {
        const char* what;
        const char* within;  // the inner span's file
        Where where;         // where the budget runs out
        bool asked;          // whether an ask there sees it, or only a span's end
    } cases[] = {
        {"an ask within a reading of no file", nullptr, Where::Within, true},
        {"an ask within a reading of its own file", "wood.png", Where::Within, true},
        {"the end of a reading of no file", nullptr, Where::Within, false},
        {"an ask after a reading of no file ended", nullptr, Where::AfterWithin, true},
        {"the end of the outer reading after one of no file", nullptr, Where::AfterWithin, false},
        {"an ask after a reading of its own file ended", "wood.png", Where::AfterWithin, true},
    };
    constexpr uint64_t kBudget = 2 * kMs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BeginStartWork(kBudget);
        {
            const StartWorkReading reading("data/gfx/3d/room.3ds");
            {
                const StartWorkReading within(c.within);
                if (c.where == Where::Within) {
                    if (c.asked) {
                        WorkUntilStopped(kBudget);
                        EXPECT_STREQ(StartWorkSpentIn(), "data/gfx/3d/room.3ds") << "seen within";
                    } else {
                        WorkFor(kBudget);
                    }
                }
            }
            if (c.where == Where::AfterWithin) {
                if (c.asked) {
                    WorkUntilStopped(kBudget);
                } else {
                    WorkFor(kBudget);
                }
            }
        }
        EXPECT_TRUE(StartWorkSpent());
        EXPECT_STREQ(StartWorkSpentIn(), "data/gfx/3d/room.3ds");
        EndStartWork();
    }
}

// Every ask outside a reading is counted, before the budget is spent and
// after, however it was spent: a reader that asks outside its span is a
// fault whatever the budget says.
TEST(StartWork, EveryAskOutsideAReadingIsCountedOnceTheBudgetIsSpent) {
    const struct {
        const char* ask;
        bool (*spent)();  // whether the ask says the work is to stop
    } asks[] = {
        {"CheckStartWork", [] { return CheckStartWork() == kStartWorkSpent; }},
        {"StartWorkSpent", [] { return StartWorkSpent(); }},
        {"StartWorkStops", [] { return StartWorkStops(); }},
    };
    for (const bool byAReading : {false, true}) {
        for (const auto& a : asks) {
            SCOPED_TRACE(std::string(a.ask) + (byAReading ? ", spent by a reading" : ", opened spent"));
            BeginStartWork(byAReading ? kMs : 0);
            if (byAReading) {
                const StartWorkReading reading("felt.png");
                WorkUntilStopped(kMs);
            }
            ASSERT_EQ(StartWorkAsksOutsideReading(), 0u);
            EXPECT_TRUE(a.spent());
            EXPECT_EQ(StartWorkAsksOutsideReading(), 1u);
            EXPECT_TRUE(a.spent());
            EXPECT_EQ(StartWorkAsksOutsideReading(), 2u);
            EndStartWork();
        }
    }
}

// Time the thread spends asleep within a reading is not the start's work.
// The sleep is what the case measures: three times the budget, which a
// budget charged by the wall clock would find spent three times over.
TEST(StartWork, SleepIsNotCounted) {
    constexpr uint64_t kBudget = 20 * kMs;
    constexpr auto kSleepPastTheBudget = std::chrono::nanoseconds(3 * kBudget);
    BeginStartWork(kBudget);
    {
        const StartWorkReading reading("felt.png");
        std::this_thread::sleep_for(kSleepPastTheBudget);
        EXPECT_FALSE(StartWorkSpent());
        EXPECT_EQ(CheckStartWork(), kStartWorkGoesOn);
        EXPECT_LT(StartWorkUsedNs(), kBudget);
    }
    EndStartWork();
}

// A budget opened again counts from its opening: a spent one does not stay
// spent.
TEST(StartWork, ABudgetOpenedAgainCountsFromNow) {
    BeginStartWork(0);
    EXPECT_TRUE(StartWorkSpent());
    BeginStartWork(60 * 1000 * kMs);
    EXPECT_FALSE(StartWorkSpent());
    EXPECT_EQ(CheckStartWork(), kStartWorkGoesOn);
    EndStartWork();
}

TEST(StartWork, TheLinesNameTheFileAndTheBound) {
    BeginStartWork(2500 * kMs);
    testing::internal::CaptureStderr();
    ReportStartWorkSpent("data/gfx/3d/felt.png");
    ReportStartWorkStopped("data/gfx/3d/wood.png");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "data/gfx/3d/felt.png : not read, the start's reading has taken the 2.5 s of CPU time it may\n"
              "data/gfx/3d/wood.png : not read, the start's reading has taken the 2.5 s of CPU time it may\n");
    EndStartWork();
}

// The end request stops work under way at once, with a budget open and
// without, and its line says so. Run in a child: the request starts the
// process's watchdog.
TEST(StartWorkDeathTest, TheEndRequestStopsWorkWithOrWithoutABudget) {
    auto askToEnd = [] {
        CatchTerminationSignals();
        BeginStartWork(60 * 1000 * kMs);
        const bool before = StartWorkStops();
        raise(SIGTERM);
        const bool during = CheckStartWork() == kStartWorkEnding;
        EndStartWork();
        const bool outOfBudget = CheckStartWork() == kStartWorkEnding;
        ReportStartWorkStopped("felt.png");
        std::fflush(stderr);
        _exit(!before && during && outOfBudget ? 0 : 2);
    };
    EXPECT_EXIT(askToEnd(), testing::ExitedWithCode(0), "felt.png : not read, the game was asked to end\n");
}

}  // namespace
