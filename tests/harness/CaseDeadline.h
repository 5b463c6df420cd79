// Waits on what runs beside a case (an opener, a game program, an X
// server's events, a file another process writes) are for the event itself,
// for as long as the case's own time limit allows, never for a number of
// seconds sized on an idle machine: under a loaded machine the event comes
// later, not never. kestrane_add_test gives each case its CTest TIMEOUT in
// KESTRANE_CASE_TIMEOUT; a wait gives up a tenth of it before the end, so
// that the case still says what it waited for instead of being killed.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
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

// A call that may block for good (an open of a FIFO, a decode that would
// loop) cannot wait for its own return. While one of these lives, the
// process is ended at the case's deadline if it has not been let go by
// then, with a line on the standard output (the case may be capturing its
// error stream) naming what blocked and exit status 124: the call may take
// whatever the case's limit allows, never a number of seconds sized on an
// idle machine. One at a time; it takes SIGALRM for its life.
class BlockedPastTheCaseDeadline {
public:
    explicit BlockedPastTheCaseDeadline(const char* what) {
        What() = what;
        struct sigaction action = {};
        action.sa_handler = [](int) {
            constexpr char kHead[] = "blocked past the case's deadline: ";
            [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, kHead, sizeof kHead - 1);
            written = write(STDOUT_FILENO, What(), std::strlen(What()));
            written = write(STDOUT_FILENO, "\n", 1);
            _exit(124);
        };
        sigaction(SIGALRM, &action, &previous_);
        const auto left = std::chrono::ceil<std::chrono::seconds>(CaseDeadline() - CaseClock::now()).count();
        alarm(left > 0 ? static_cast<unsigned>(left) : 1u);
    }
    ~BlockedPastTheCaseDeadline() {
        alarm(0);
        sigaction(SIGALRM, &previous_, nullptr);
    }
    BlockedPastTheCaseDeadline(const BlockedPastTheCaseDeadline&) = delete;
    BlockedPastTheCaseDeadline& operator=(const BlockedPastTheCaseDeadline&) = delete;

private:
    static const char*& What() {
        static const char* what = "";
        return what;
    }
    struct sigaction previous_ = {};
};

}  // namespace owntemp
