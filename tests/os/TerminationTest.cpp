// The requests to end the program, as real signals to a child process: the
// flag every layer reads, and the watchdog each request starts, which ends
// a process stuck in a call that never looks at the flag (a decoder, a
// driver), one that used to keep the game running for minutes after
// SIGTERM.
#include <Process.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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
    EXPECT_EQ(child.Finish(&written), 7);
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
    EXPECT_EQ(child.Finish(&written), kOverdueStatus) << "-1: still running";
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - sent).count(), 3.0);
    EXPECT_EQ(written, BlockedLine()) << "another rule ended it";
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationRequest, testing::ValuesIn(kRequests),
                         [](const testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

// Requests that follow the first (a second Ctrl+C, a SIGTERM after the
// terminal closed) do not move the watchdog's time out: the process still
// ends a grace after the first, however many come. Later requests keep
// coming until it ends: a grace started again by each would never run out,
// and the process would run on to the bound.
TEST(TerminationWatchdog, LaterRequestsDoNotPutTheEndOff) {
    Child child([] {
        SeeTheRequest();
        for (;;) pause();
    });
    ASSERT_GT(child.pid, 0);
    kill(child.pid, SIGTERM);
    ASSERT_TRUE(child.WaitForNote()) << "the request was not seen";
    const int later[] = {SIGINT, SIGHUP, SIGTERM};
    int sent = 0;
    owntemp::WaitUntil(
        [&] {
            siginfo_t info{};
            if (waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0)
                return true;
            kill(child.pid, later[sent++ % 3]);
            return false;
        },
        std::chrono::milliseconds(200));
    std::printf("%d later requests\n", sent);
    std::string written;
    EXPECT_EQ(child.Finish(&written), kOverdueStatus);
    EXPECT_EQ(written, BlockedLine());
}

}  // namespace
