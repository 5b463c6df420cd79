// The requests to end the program, as real signals to a child process: the
// flag every layer reads, and the watchdog that ends a process stuck in a
// call that never looks at the flag (a decoder, a driver), which used to
// keep the game running for minutes after SIGTERM.
#include <Process.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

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

// Fills the pipe on descriptor `end` until a write would wait, through a
// description of its own (O_NONBLOCK on `end` would change the one the
// program writes through).
void FillPipe(int end) {
    const int filler = open(("/proc/self/fd/" + std::to_string(end)).c_str(), O_WRONLY | O_NONBLOCK);
    if (filler < 0) return;
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    (void)!write(filler, "x", 1);  // the last bytes of a pipe that takes no whole block
    close(filler);
}

// A child that catches the requests, says so through its pipe, then runs
// `body`; its error stream goes to the same pipe, which it fills first when
// `fullErrorStream` is set (its reader never reading on).
struct Child {
    pid_t pid = -1;
    int output = -1;

    template <typename Body> explicit Child(Body body, bool fullErrorStream = false) {
        int ends[2];
        if (pipe(ends) != 0 || pipe(ready) != 0 || pipe(filled) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ends[0]);
            dup2(ends[1], STDERR_FILENO);
            CatchTerminationSignals();
            (void)!write(ends[1], "ready\n", 6);
            if (fullErrorStream) {
                // The parent has read "ready" when its read ends, so the pipe
                // holds only what is filled here.
                char wait;
                (void)!read(ready[0], &wait, 1);
                FillPipe(STDERR_FILENO);
                (void)!write(filled[1], "f", 1);
            }
            body();
            _exit(0);
        }
        close(ends[1]);
        close(ready[0]);
        close(filled[1]);
        output = ends[0];
        char said[6];
        for (size_t got = 0; got < sizeof said;) {
            const ssize_t n = read(output, said + got, sizeof said - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (fullErrorStream) {
            (void)!write(ready[1], "r", 1);
            char done;
            (void)!read(filled[0], &done, 1);
        }
        close(ready[1]);
        close(filled[0]);
    }
    int ready[2] = {-1, -1};
    int filled[2] = {-1, -1};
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

// An error stream that is a full pipe nobody reads (a script flooding it,
// or a terminal stopped with Ctrl+S): the watchdog's line used to wait in a
// blocking write for good, so SIGTERM never ended the program. The line is
// now tried without waiting and dropped, and so is any line the shut-down
// writes after the request.
struct FullStreamCase {
    const char* name;
    void (*body)();
    int status;
};

void PrintTo(const FullStreamCase& c, std::ostream* out) { *out << c.name; }

const FullStreamCase kFullStreamCases[] = {
    {"StuckEndsThroughTheWatchdog",
     [] {
         for (;;) pause();
     },
     kTerminationOverdueStatus},
    {"AShutDownLineDoesNotHoldTheEnd",
     [] {
         while (!TerminationRequested()) usleep(1000);
         std::fprintf(stderr, "a line of the shut-down\n");
         _exit(7);
     },
     7},
};

class FullErrorStream : public testing::TestWithParam<FullStreamCase> {};

TEST_P(FullErrorStream, DoesNotKeepTheProgramFromEnding) {
    Child child(GetParam().body, true);
    ASSERT_GT(child.pid, 0);
    kill(child.pid, SIGTERM);
    std::string written;
    EXPECT_EQ(child.Finish(20.0, &written), GetParam().status) << "-1: still running";
    EXPECT_EQ(written.find_first_not_of('x'), std::string::npos) << "a line went into a full pipe";
}

INSTANTIATE_TEST_SUITE_P(Ends, FullErrorStream, testing::ValuesIn(kFullStreamCases),
                         [](const testing::TestParamInfo<FullStreamCase>& info) {
                             return std::string(info.param.name);
                         });

// A line of another thread (one with the requests blocked, as the
// screenshot writer's) already waiting in the full stream when the request
// came: nothing interrupted its write, which held stderr's lock, and the
// shut-down's own line waited behind it until the watchdog. The waiting line
// is now dropped at the request, and the shut-down's after it.
TEST(FullErrorStream, ALineWaitingOnAnotherThreadDoesNotHoldTheEnd) {
    Child child(
        [] {
            sigset_t signals;
            GetTerminationSignals(&signals);
            pthread_sigmask(SIG_BLOCK, &signals, nullptr);
            std::thread waiting([] { std::fprintf(stderr, "a line of another thread\n"); });
            pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
            while (!TerminationRequested()) usleep(1000);
            std::fprintf(stderr, "a line of the shut-down\n");
            waiting.join();
            _exit(7);
        },
        true);
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the other thread's line waits
    kill(child.pid, SIGTERM);
    std::string written;
    EXPECT_EQ(child.Finish(20.0, &written), 7) << "1: ended by the watchdog; -1: still running";
    EXPECT_EQ(written.find_first_not_of('x'), std::string::npos) << "a line went into a full pipe";
}

// A program stopped (SIGSTOP, Ctrl+Z) during its shut-down runs none of it:
// stopped past the grace and continued, it was ended at once by the watchdog
// though its shut-down needed a second more. The grace now starts again at
// the continue; a program stuck for good is still ended after it.
struct StopCase {
    const char* name;
    void (*body)();
    int status;
    const char* written;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

const StopCase kStopCases[] = {
    {"AShutDownOfOneSecondOfCpuEnds",
     [] {
         while (!TerminationRequested()) usleep(1000);
         // CPU time does not pass while stopped: the work is still to do
         // after the continue.
         const std::clock_t start = std::clock();
         while (std::clock() - start < CLOCKS_PER_SEC) {
         }
         _exit(7);
     },
     7, ""},
    {"AStuckProgramEndsThroughTheWatchdog",
     [] {
         for (;;) pause();
     },
     kTerminationOverdueStatus, "it stops now\n"},
};

class StoppedDuringTheGrace : public testing::TestWithParam<StopCase> {};

TEST_P(StoppedDuringTheGrace, GetsTheGraceAgainOnceContinued) {
    Child child(GetParam().body);
    ASSERT_GT(child.pid, 0);
    kill(child.pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(child.pid, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(kTerminationGraceSeconds * 1000 + 1500));
    kill(child.pid, SIGCONT);
    std::string written;
    EXPECT_EQ(child.Finish(20.0, &written), GetParam().status) << written;
    const std::string end = GetParam().written;
    EXPECT_TRUE(end.empty() ? written.empty()
                            : written.size() >= end.size() && written.substr(written.size() - end.size()) == end)
        << written;
}

INSTANTIATE_TEST_SUITE_P(Ends, StoppedDuringTheGrace, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A thread as SDL starts them: SIGALRM and the requests blocked, SIGCONT
// left as the thread that made it had it.
void* LibraryThread(void*) {
    sigset_t masked;
    sigemptyset(&masked);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGCHLD, SIGWINCH, SIGVTALRM, SIGPROF})
        sigaddset(&masked, signal);
    pthread_sigmask(SIG_BLOCK, &masked, nullptr);
    for (;;) pause();
}

// Stopped right after the request and continued past the grace, with
// library threads beside the main one: the kernel handed the continue to
// one of them while the main thread ran the alarm that had expired during
// the stop, which found the continue neither pending nor handled yet and
// ended the program, in about one such stop in twenty. Many programs are
// stopped at once, so that the old race shows in one run.
TEST(StoppedPastTheGrace, EndsThroughItsShutDownWhicheverThreadTheContinueReaches) {
    constexpr int kPrograms = 48;
    constexpr int kLibraryThreads = 4;
    std::vector<std::unique_ptr<Child>> programs;
    for (int i = 0; i < kPrograms; ++i) {
        programs.push_back(std::make_unique<Child>([] {
            for (int t = 0; t < kLibraryThreads; ++t) {
                pthread_t thread;
                pthread_create(&thread, nullptr, LibraryThread, nullptr);
            }
            while (!TerminationRequested()) usleep(1000);
            usleep(200 * 1000);  // a shut-down of a fifth of a second, mostly waiting
            _exit(7);
        }));
        ASSERT_GT(programs.back()->pid, 0);
    }
    for (const auto& program : programs) kill(program->pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (const auto& program : programs) kill(program->pid, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(kTerminationGraceSeconds * 1000 + 300));
    for (const auto& program : programs) kill(program->pid, SIGCONT);
    int overdue = 0;
    for (const auto& program : programs) {
        std::string written;
        const int status = program->Finish(20.0, &written);
        EXPECT_EQ(status, 7) << written;
        if (status != 7) ++overdue;
    }
    std::printf("%d of %d programs ended through the watchdog\n", overdue, kPrograms);
}

}  // namespace
