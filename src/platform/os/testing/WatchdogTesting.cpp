// The watchdog's test controls, compiled into kestrane_os_testing only, so
// that the game carries none of them: each runs the rule or reading the
// watchdog runs.
#include "WatchdogTesting.h"

#include "WatchdogRules.h"

void WatchdogStartGrace(GraceState* grace, const ShutDownReading& now) { StartGraceAt(grace, now); }

OverdueRule WatchdogJudgeLook(GraceState* grace, const ShutDownReading& now) { return JudgeLook(grace, now); }

long long WatchdogGraceLeft(const GraceState& grace, const ShutDownReading& now) {
    return GraceLeftNanoseconds(grace, now);
}

TaskShare WatchdogFoldTaskCounts(KeptTask* kept, const TaskCounts& now, long long sinceLastRead) {
    return FoldTaskCounts(kept, now, sinceLastRead);
}

TaskCounts WatchdogReadTaskCounts(const char* schedstatPath, const char* statPath) {
    return ReadTaskCounts(schedstatPath, statPath);
}

TaskCounts WatchdogParseTaskCounts(const char* schedstat, std::size_t schedstatLength, const char* stat,
                                   std::size_t statLength) {
    return ParseTaskCounts(schedstat, schedstatLength, stat, statLength);
}

long WatchdogParseServerLock(const char* text, std::size_t length) { return ParseServerLock(text, length); }
