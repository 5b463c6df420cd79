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
    uint64_t total = 0;
    uint64_t startNs = 0;
};
Budget budget;

constexpr double kNsPerSecond = 1e9;

uint64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

}  // namespace

void BeginStartWork(uint64_t ns) { budget = Budget{true, ns, ThreadCpuNs()}; }

void EndStartWork() { budget = Budget{}; }

uint64_t StartWorkUsedNs() { return budget.open ? ThreadCpuNs() - budget.startNs : 0; }

bool StartWorkSpent() { return budget.open && StartWorkUsedNs() >= budget.total; }

StartWorkVerdict CheckStartWork() {
    if (TerminationRequested() != 0) return kStartWorkEnding;
    return StartWorkSpent() ? kStartWorkSpent : kStartWorkGoesOn;
}

void ReportStartWorkSpent(const char* name) {
    ReportFileLinef("%s : not read, the start's reading has taken the %g s of CPU time it may", name,
                    double(budget.total) / kNsPerSecond);
}
