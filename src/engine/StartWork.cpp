#include "StartWork.h"

#include <time.h>

#include <string>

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
    uint64_t closedNs = 0;     // charged by the spans that have ended
    uint64_t outsideAsks = 0;  // asks with no span open
    std::string spentIn;       // the file of the span it ran out in
};
Budget budget;

// The span open now: how deep, since when (the thread's CPU clock) and of
// which file.
int readingDepth = 0;
uint64_t spanStartNs = 0;
const char* spanFile = nullptr;

// Asks are counted, and the monotonic clock read once `stride` of them have
// come, which then sets the stride so that about kPaceNs of work pass from
// one reading to the next: reading it costs some tens of nanoseconds, under
// 1 % of that, whether an ask follows a step of a row of pixels or of a few
// nanoseconds. A step much dearer than the steps before it is seen after
// the stride those steps set, which then falls at once.
struct Pace {
    uint32_t asks = 0;
    uint32_t stride = 1;
    uint64_t lastNs = 0;     // the monotonic clock's last reading
    uint64_t nextCpuNs = 0;  // the monotonic time from which the CPU clock is read again
};
Pace pace;

constexpr uint64_t kPaceNs = 4000;
constexpr uint32_t kMaxStride = 1024;

// The thread's CPU clock costs a system call; the monotonic clock does not.
// A thread takes no more CPU time than the time that passes, so reading
// its clock once a millisecond (of the monotonic clock) lets the budget
// be passed by at most that millisecond, and a stride.
constexpr uint64_t kCpuClockEveryNs = 1000 * 1000;

constexpr double kNsPerSecond = 1e9;

uint64_t ClockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

uint64_t ThreadCpuNs() { return ClockNs(CLOCK_THREAD_CPUTIME_ID); }

uint64_t UsedNs() { return budget.closedNs + (readingDepth > 0 ? ThreadCpuNs() - spanStartNs : 0); }

// Notes that the budget ran out in the span open now.
void NoteSpent() {
    budget.spent = true;
    budget.spentIn = spanFile ? spanFile : "";
}

// Reads the CPU clock and notes whether the budget is spent.
bool ReadSpent() {
    if (!budget.spent && UsedNs() >= budget.total) NoteSpent();
    return budget.spent;
}

// Whether an ask of the open budget comes from within a span; one that
// does not is counted.
bool AskedWithinReading() {
    if (readingDepth > 0) return true;
    ++budget.outsideAsks;
    return false;
}

// A span's first ask reads the CPU clock: a budget spent before it began
// stops it there.
void StartPace() {
    pace = Pace{};
    pace.lastNs = ClockNs(CLOCK_MONOTONIC);
    pace.nextCpuNs = pace.lastNs;
}

// The stride's reading: the monotonic clock, and the CPU clock when its
// millisecond has passed.
void ReadPace() {
    pace.asks = 0;
    const uint64_t now = ClockNs(CLOCK_MONOTONIC);
    const uint64_t passed = now - pace.lastNs;
    pace.lastNs = now;
    if (passed < kPaceNs / 2) {
        if (pace.stride < kMaxStride) pace.stride *= 2;
    } else if (passed > kPaceNs * 2) {
        const uint64_t fitting = uint64_t(pace.stride) * kPaceNs / passed;
        pace.stride = fitting > 0 ? uint32_t(fitting) : 1;
    }
    if (now >= pace.nextCpuNs) {
        pace.nextCpuNs = now + kCpuClockEveryNs;
        ReadSpent();
    }
}

}  // namespace

void BeginStartWork(uint64_t ns) {
    budget = Budget{};
    budget.open = true;
    budget.total = ns;
    budget.spent = ns == 0;
    if (readingDepth > 0) spanStartNs = ThreadCpuNs();
    StartPace();
}

void EndStartWork() { budget = Budget{}; }

StartWorkReading::StartWorkReading(const char* file) {
    if (readingDepth++ > 0) return;
    spanFile = file;
    spanStartNs = ThreadCpuNs();
    StartPace();
}

// A span that took the budget past its bound without asking after it did
// is the one it ran out in all the same.
StartWorkReading::~StartWorkReading() {
    if (--readingDepth > 0) return;
    if (budget.open) {
        budget.closedNs += ThreadCpuNs() - spanStartNs;
        if (!budget.spent && budget.closedNs >= budget.total) NoteSpent();
    }
    spanFile = nullptr;
}

bool StartWorkOpen() { return budget.open; }

uint64_t StartWorkUsedNs() { return budget.open ? UsedNs() : 0; }

const char* StartWorkSpentIn() { return budget.spentIn.c_str(); }

uint64_t StartWorkAsksOutsideReading() { return budget.outsideAsks; }

bool StartWorkSpent() {
    if (!budget.open) return false;
    return AskedWithinReading() ? ReadSpent() : budget.spent;
}

StartWorkVerdict CheckStartWork() {
    if (TerminationRequested() != 0) return kStartWorkEnding;
    if (!budget.open) return kStartWorkGoesOn;
    if (AskedWithinReading() && !budget.spent && ++pace.asks >= pace.stride) ReadPace();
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
