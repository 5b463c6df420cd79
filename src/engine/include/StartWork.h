// The start's reading, bounded by the CPU time it takes. A start reads some
// fifty pictures and a dozen models and builds their buffers; a run folder
// may make any of them costly in ways no estimate made before the work
// can bound from both sides. So the work is measured while it runs, and
// only the reading is: each reader holds a StartWorkReading while it reads
// (a picture's file and decode, a model's check and read, a scene's
// buffers), and the budget counts the game thread's CPU time inside those
// spans alone. What the start does between them (the intro's and the
// splash's frames, the video, the fonts, the menu script, its texts) is
// not charged. Every reader asks CheckStartWork() between its small steps
// (a PNG's rows and inflate blocks, libjpeg's scans and rows, a model's
// objects and nodes, a scene's buffers), which weighs the span's CPU time
// against the budget, and the end request. The work in hand stops where it
// is on either answer.
#pragma once

#include <cstdint>

// What the start's reading may take, in CPU time of the game thread: 3 s.
constexpr uint64_t kStartWorkBudgetNs = uint64_t(3) * 1000 * 1000 * 1000;

// Opens the budget of ns of reading, none of it spent yet; EndStartWork
// closes it. Out of a budget the work is bounded by the end request alone.
void BeginStartWork(uint64_t ns);
void EndStartWork();

// One reader's span, of the file it names (which it does not copy): the
// calling thread's CPU time from its making to its end is charged to the
// open budget. Spans within a span are charged once, with the outermost,
// which names the file the charge is for.
class StartWorkReading {
public:
    explicit StartWorkReading(const char* file);
    ~StartWorkReading();
    StartWorkReading(const StartWorkReading&) = delete;
    StartWorkReading& operator=(const StartWorkReading&) = delete;
};

enum StartWorkVerdict {
    kStartWorkGoesOn,
    kStartWorkEnding,  // the game was asked to end
    kStartWorkSpent,   // the open budget is spent
};

// What work under way should do now: the end request, then the budget.
// Cheap enough to ask at every step of a few nanoseconds: most asks count
// themselves and no more; the clock is read once the asks since its last
// reading have taken some microseconds, as their own pace measures it.
// Out of a budget, only the end request stops work.
StartWorkVerdict CheckStartWork();

// As a stop callback (the PNG decoder's, libjpeg's progress monitor):
// whether work under way should stop now, for either reason.
bool StartWorkStops();

// Whether the open budget is spent, for work about to begin: a file is
// then refused before it is read. It reads the CPU clock.
bool StartWorkSpent();

// Whether a budget is open.
bool StartWorkOpen();

// CPU nanoseconds of reading the open budget has counted so far (0 with
// none open).
uint64_t StartWorkUsedNs();

// The file of the reading in which the open budget ran out: the one whose
// work took it past its bound ("" while it is not spent, and when it was
// opened spent).
const char* StartWorkSpentIn();

// How many times, since the budget was opened, a reader asked it
// (CheckStartWork, StartWorkSpent) outside every StartWorkReading: work
// whose cost the budget does not see, which is a fault of that reader.
uint64_t StartWorkAsksOutsideReading();

// The one line for a file the budget stops or refuses: "<name> : not
// read, the start's reading has taken the 3 s of CPU time it may".
void ReportStartWorkSpent(const char* name);

// The line for a file whose work CheckStartWork stopped: "<name> : not
// read, the game was asked to end" after an end request, the line above
// otherwise.
void ReportStartWorkStopped(const char* name);
