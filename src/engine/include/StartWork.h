// The start's work, bounded by the CPU time it takes. A start reads some
// fifty pictures and a dozen models and builds their buffers; a run folder
// may make any of them costly in ways no estimate made before the work
// can bound from both sides. So the work is measured while it runs: every
// reader and builder asks CheckStartWork() between its small steps (a
// PNG's rows and inflate blocks, libjpeg's scans and rows, a model's
// objects, a scene's buffers), which reads the game thread's CPU clock
// against the budget opened for the start, and the end request. The work in
// hand stops where it is on either answer.
#pragma once

#include <cstdint>

// What the start's reading and building may take together, in CPU time of
// the game thread: 3 s. The shipped start takes about 0.2 s of it.
constexpr uint64_t kStartWorkBudgetNs = uint64_t(3) * 1000 * 1000 * 1000;

// Opens the budget of ns of the calling thread's CPU time, counted from
// now; EndStartWork closes it. Out of a budget the work is bounded by the
// end request alone.
void BeginStartWork(uint64_t ns);
void EndStartWork();

enum StartWorkVerdict {
    kStartWorkGoesOn,
    kStartWorkEnding,  // the game was asked to end
    kStartWorkSpent,   // the open budget is spent
};

// What work under way should do now: the end request, then the budget,
// whose CPU clock is read at most once a millisecond; cheap enough to ask
// every few hundred nanoseconds of work. Out of a budget, only the end
// request stops work.
StartWorkVerdict CheckStartWork();

// As a stop callback (the PNG decoder's, libjpeg's progress monitor):
// whether work under way should stop now, for either reason.
bool StartWorkStops();

// Whether the open budget is spent, for work about to begin: a file is
// then refused before it is read. It reads the CPU clock.
bool StartWorkSpent();

// Whether a budget is open.
bool StartWorkOpen();

// CPU nanoseconds the open budget has counted so far (0 with none open).
uint64_t StartWorkUsedNs();

// The one line for a file the budget stops or refuses: "<name> : not
// read, the start's reading has taken the 3 s of CPU time it may".
void ReportStartWorkSpent(const char* name);

// The line for a file whose work CheckStartWork stopped: "<name> : not
// read, the game was asked to end" after an end request, the line above
// otherwise.
void ReportStartWorkStopped(const char* name);
