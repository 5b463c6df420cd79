// The shut-down watchdog's rules and readings on values given to them, which
// Watchdog.cpp runs at each look; testing/WatchdogTesting.h says what each
// does (its controls run these) and holds the types they share.
#pragma once

#include <cstddef>

#include "WatchdogTesting.h"

void StartGraceAt(GraceState* grace, const ShutDownReading& now);
OverdueRule JudgeLook(GraceState* grace, const ShutDownReading& now);
long long GraceLeftNanoseconds(const GraceState& grace, const ShutDownReading& now);
TaskShare FoldTaskCounts(KeptTask* kept, const TaskCounts& now, long long sinceLastRead);
TaskCounts ReadTaskCounts(const char* schedstatPath, const char* statPath);
TaskCounts ParseTaskCounts(const char* schedstat, std::size_t schedstatLength, const char* stat,
                           std::size_t statLength);
long ParseServerLock(const char* text, std::size_t length);
