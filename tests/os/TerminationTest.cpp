// The requests to end the program, as real signals to a child process: the
// flag every layer reads, and the watchdog that ends a process stuck in a
// call that never looks at the flag (a decoder, a driver), which used to
// keep the game running for minutes after SIGTERM.
#include <Process.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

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

// A child that catches the requests, says so through its pipe, then runs
// `body`; its error stream goes to the same pipe.
struct Child {
    pid_t pid = -1;
    int output = -1;

    template <typename Body> explicit Child(Body body) {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ends[0]);
            dup2(ends[1], STDERR_FILENO);
            CatchTerminationSignals();
            (void)!write(ends[1], "ready\n", 6);
            body();
            _exit(0);
        }
        close(ends[1]);
        output = ends[0];
        char ready[6];
        for (size_t got = 0; got < sizeof ready;) {
            const ssize_t n = read(output, ready + got, sizeof ready - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    // The exit status (-1 when it did not exit by itself within `seconds`:
    // it is then killed) and everything it wrote.
    int Finish(double seconds, std::string* written) {
        const Clock::time_point until =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        int status = 0;
        int result = -1;
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (Clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        char buffer[512];
        ssize_t n;
        while ((n = read(output, buffer, sizeof buffer)) > 0) written->append(buffer, static_cast<size_t>(n));
        close(output);
        return result;
    }
};

class TerminationRequest : public testing::TestWithParam<Request> {};

// The orderly path: the program sees the flag, ends its own way, and the
// watchdog never speaks.
TEST_P(TerminationRequest, SetsTheFlagThatTheProgramEndsOn) {
    Child child([] {
        while (!TerminationRequested()) usleep(1000);
        _exit(7);
    });
    ASSERT_GT(child.pid, 0);
    kill(child.pid, GetParam().signal);
    std::string written;
    EXPECT_EQ(child.Finish(kTerminationGraceSeconds + 2.0, &written), 7);
    EXPECT_EQ(written, "");
}

// A call that never looks at the flag: the watchdog ends the process after
// the grace period, with its line and its status, within five seconds of
// the request.
TEST_P(TerminationRequest, EndsAProcessThatDoesNotLookAtTheFlagAfterTheGracePeriod) {
    Child child([] {
        for (;;) pause();  // a library call that cannot be bounded
    });
    ASSERT_GT(child.pid, 0);
    const Clock::time_point sent = Clock::now();
    kill(child.pid, GetParam().signal);
    std::string written;
    EXPECT_EQ(child.Finish(20.0, &written), kTerminationOverdueStatus) << "-1: still running";
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    EXPECT_GE(seconds, kTerminationGraceSeconds - 0.5);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(written, "The game was still running " + std::to_string(kTerminationGraceSeconds) +
                           " s after it was asked to end: it stops now\n");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationRequest, testing::ValuesIn(kRequests),
                         [](const testing::TestParamInfo<Request>& info) { return std::string(info.param.name); });

// Requests that follow the first (a second Ctrl+C, a SIGTERM after the
// terminal closed) do not move the watchdog's time out: the process still
// ends within five seconds of the first.
TEST(TerminationWatchdog, LaterRequestsDoNotPutTheEndOff) {
    Child child([] {
        for (;;) pause();
    });
    ASSERT_GT(child.pid, 0);
    const Clock::time_point sent = Clock::now();
    kill(child.pid, SIGTERM);
    for (int signal : {SIGINT, SIGHUP, SIGTERM}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTerminationGraceSeconds * 300));
        kill(child.pid, signal);
    }
    std::string written;
    EXPECT_EQ(child.Finish(20.0, &written), kTerminationOverdueStatus);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - sent).count(), kTerminationGraceSeconds + 1.0);
}

// An alarm the process did not get from a request is not taken for one.
TEST(TerminationWatchdog, AnAlarmWithoutARequestEndsNothing) {
    Child child([] {
        alarm(1);
        sleep(2);  // interrupted by the alarm, whose handler returns
        _exit(TerminationRequested() ? 8 : 9);
    });
    ASSERT_GT(child.pid, 0);
    std::string written;
    EXPECT_EQ(child.Finish(10.0, &written), 9);
    EXPECT_EQ(written, "");
}

}  // namespace
