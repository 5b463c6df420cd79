// The requests to end the program, as real signals to a child process: the
// flag every layer reads, and the watchdog each request starts, which ends
// a process stuck in a call that never looks at the flag (a decoder, a
// driver), one that used to keep the game running for minutes after
// SIGTERM.
#include <Process.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "ShutDownChild.h"

namespace {

using namespace shutdownchild;

struct Request {
    const char* name;
    int signal;
};

void PrintTo(const Request& r, std::ostream* out) { *out << r.name; }

const Request kRequests[] = {
    {"Terminate", SIGTERM},
    {"Interrupt", SIGINT},
    {"Hangup", SIGHUP},
    {"Quit", SIGQUIT},
};

class TerminationRequest : public testing::TestWithParam<Request> {};

// The orderly path: the program sees the flag, ends its own way, and the
// watchdog never speaks.
TEST_P(TerminationRequest, SetsTheFlagThatTheProgramEndsOn) {
    Child child([] {
        SeeTheRequestQuietly();
        _exit(7);
    });
    ASSERT_GT(child.pid, 0);
    kill(child.pid, GetParam().signal);
    std::string written;
    EXPECT_EQ(child.Finish(kLongestEnd, &written), 7);
    EXPECT_EQ(written, "");
}

// A call that never looks at the flag and waits for good: each request
// starts the watchdog, which ends the process after the grace, with its
// line and its status (its rules' times are WatchdogTest's).
TEST_P(TerminationRequest, EndsAProcessThatDoesNotLookAtTheFlagAfterTheGracePeriod) {
    Child child([] {
        for (;;) pause();  // a library call that cannot be bounded
    });
    ASSERT_GT(child.pid, 0);
    const Clock::time_point sent = Clock::now();
    kill(child.pid, GetParam().signal);
    std::string written;
    EXPECT_EQ(child.Finish(kLongestEnd, &written), kOverdueStatus) << "-1: still running";
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - sent).count(), 3.0);
    EXPECT_EQ(written, BlockedLine()) << "another rule ended it";
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationRequest, testing::ValuesIn(kRequests),
                         [](const testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

// Requests that follow the first (a second Ctrl+C, a SIGTERM after the
// terminal closed) do not move the watchdog's time out: the process still
// ends a grace after the first. The later requests are spaced from the
// first so that the last comes within its grace of 3 s.
TEST(TerminationWatchdog, LaterRequestsDoNotPutTheEndOff) {
    Child child([] {
        SeeTheRequest();
        for (;;) pause();
    });
    ASSERT_GT(child.pid, 0);
    const Clock::time_point sent = Clock::now();
    kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.WaitForNote()) << "the request was not seen";
    int later = 0;
    Clock::time_point last = sent;
    for (int signal : {SIGINT, SIGHUP, SIGTERM}) {
        ++later;
        std::this_thread::sleep_until(sent + std::chrono::milliseconds(later * 900));
        last = Clock::now();
        kill(child.pid, signal);
    }
    std::string written;
    EXPECT_EQ(child.Finish(kLongestEnd, &written), kOverdueStatus);
    // Ended within a grace of the last request, which a grace started again
    // by it would not be.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - last).count(), 3.0) << "a later request put the end off";
    EXPECT_EQ(written, BlockedLine());
}

}  // namespace
