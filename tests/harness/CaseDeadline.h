// Waits on what runs beside a case (an opener, a game program, an X
// server's events, a file another process writes) are for the event itself,
// for as long as the case's own time limit allows, never for a number of
// seconds sized on an idle machine: under a loaded machine the event comes
// later, not never. kestrane_add_test gives each case its CTest TIMEOUT in
// KESTRANE_CASE_TIMEOUT; a wait gives up a tenth of it before the end, so
// that the case still says what it waited for instead of being killed.
#pragma once

#include <chrono>
#include <cstdlib>
#include <thread>

namespace owntemp {

using CaseClock = std::chrono::steady_clock;

// When the process started, near enough: before any case ran.
inline const CaseClock::time_point kCaseStart = CaseClock::now();

// When waits give up. Started by hand, outside CTest, a window case's limit.
inline CaseClock::time_point CaseDeadline() {
    static const CaseClock::time_point deadline = [] {
        const char* limit = std::getenv("KESTRANE_CASE_TIMEOUT");
        const double seconds = limit != nullptr && std::atof(limit) > 0 ? std::atof(limit) : 120.0;
        return kCaseStart +
               std::chrono::duration_cast<CaseClock::duration>(std::chrono::duration<double>(seconds * 0.9));
    }();
    return deadline;
}

// Looks at the condition every `step` until it holds (true) or the case's
// deadline has passed (false, after one last look).
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
    while (!condition()) {
        if (CaseClock::now() > CaseDeadline()) return condition();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace owntemp
