#include "StartWork.h"

#include <time.h>

#include <FileReport.h>
#include <Process.h>

namespace {

// The game thread alone reads and builds during the start: no lock. The
// budget counts that thread's CPU time, so the renderer's threads and other
// processes on a loaded host do not spend it.
struct Budget {
    bool open = false;
    bool spent = false;  // once spent, spent until closed: CPU time only grows
    uint64_t total = 0;
    uint64_t startNs = 0;
    uint64_t nextReadNs = 0;  // on the monotonic clock
};
Budget budget;

constexpr double kNsPerSecond = 1e9;

// The thread's CPU clock costs a system call; the monotonic clock does not.
// A thread takes no more CPU time than the time that passes, so reading
// its clock once a millisecond (of the monotonic clock) lets the budget
// be passed by at most that millisecond.
constexpr uint64_t kCpuClockEveryNs = 1000 * 1000;

uint64_t ClockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t ThreadCpuNs() { return ClockNs(CLOCK_THREAD_CPUTIME_ID); }

// Reads the CPU clock and notes whether the budget is spent.
bool ReadSpent() {
    if (!budget.spent) budget.spent = ThreadCpuNs() - budget.startNs >= budget.total;
    return budget.spent;
}

}  // namespace

void BeginStartWork(uint64_t ns) {
    budget = Budget{true, false, ns, ThreadCpuNs(), 0};
    budget.nextReadNs = ClockNs(CLOCK_MONOTONIC);
}

void EndStartWork() { budget = Budget{}; }

bool StartWorkOpen() { return budget.open; }

uint64_t StartWorkUsedNs() { return budget.open ? ThreadCpuNs() - budget.startNs : 0; }

bool StartWorkSpent() { return budget.open && ReadSpent(); }

StartWorkVerdict CheckStartWork() {
    if (TerminationRequested() != 0) return kStartWorkEnding;
    if (!budget.open) return kStartWorkGoesOn;
    if (!budget.spent) {
        const uint64_t now = ClockNs(CLOCK_MONOTONIC);
        if (now >= budget.nextReadNs) {
            budget.nextReadNs = now + kCpuClockEveryNs;
            ReadSpent();
        }
    }
    return budget.spent ? kStartWorkSpent : kStartWorkGoesOn;
}

bool StartWorkStops() { return CheckStartWork() != kStartWorkGoesOn; }

void ReportStartWorkSpent(const char* name) {
    ReportFileLinef("%s : not read, the start's reading has taken the %g s of CPU time it may", name,
                    double(budget.total) / kNsPerSecond);
}

void ReportStartWorkStopped(const char* name) {
    if (TerminationRequested() != 0) {
        ReportFileLinef("%s : not read, the game was asked to end", name);
    } else {
        ReportStartWorkSpent(name);
    }
}
