// The start's clock: the budget is the game thread's CPU time since it was
// opened, checked as work goes, and the end request stops work whether a
// budget is open or not.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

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

TEST(StartWork, OutOfABudgetWorkGoesOn) {
    EndStartWork();
    EXPECT_FALSE(StartWorkOpen());
    EXPECT_EQ(CheckStartWork(), kStartWorkGoesOn);
    EXPECT_FALSE(StartWorkStops());
    EXPECT_FALSE(StartWorkSpent());
    EXPECT_EQ(StartWorkUsedNs(), 0u);
}

// The budget is spent once the thread has worked for it, not before, and
// the verdict comes soon after: the CPU clock is read once a millisecond,
// and the thread takes no more CPU time than the time that passes. On a
// virtual machine the time its host takes the processor away is counted
// in the thread's CPU time too, some milliseconds on a loaded host: the
// bound here leaves room for it.
TEST(StartWork, TheBudgetIsSpentByTheThreadsCpuTime) {
    for (const uint64_t budget : {uint64_t(0), 5 * kMs, 40 * kMs}) {
        SCOPED_TRACE(budget);
        const uint64_t before = ThreadCpuNs();
        BeginStartWork(budget);
        EXPECT_TRUE(StartWorkOpen());
        const uint64_t used = WorkUntilStopped(budget);
        const uint64_t worked = ThreadCpuNs() - before;
        EXPECT_EQ(CheckStartWork(), kStartWorkSpent);
        EXPECT_TRUE(StartWorkSpent());
        EXPECT_TRUE(StartWorkStops());
        EXPECT_GE(used, budget);
        EXPECT_GE(worked, budget);
        EXPECT_LT(used, budget + 250 * kMs);
        EndStartWork();
        EXPECT_EQ(CheckStartWork(), kStartWorkGoesOn) << "closed";
    }
}

// Time the thread spends asleep is not the start's work.
TEST(StartWork, SleepIsNotCounted) {
    BeginStartWork(20 * kMs);
    usleep(60 * 1000);  // the sleep is what the case measures, not a wait for anything
    EXPECT_FALSE(StartWorkSpent());
    EXPECT_EQ(CheckStartWork(), kStartWorkGoesOn);
    EXPECT_LT(StartWorkUsedNs(), 20 * kMs);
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
