// The error stream that never blocks, under a child process that catches
// the termination requests: a stream nobody reads holds neither the
// watchdog's line nor the shut-down's.
#include <Process.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "CaseDeadline.h"
#include "ShutDownChild.h"

namespace {

using namespace shutdownchild;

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
     kOverdueStatus},
    {"AShutDownLineDoesNotHoldTheEnd",
     [] {
         SeeTheRequestQuietly();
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
    EXPECT_EQ(child.Finish(&written), GetParam().status) << "-1: still running";
    EXPECT_EQ(written.find_first_not_of('x'), std::string::npos) << "a line went into a full pipe";
}

INSTANTIATE_TEST_SUITE_P(Ends, FullErrorStream, testing::ValuesIn(kFullStreamCases),
                         [](const testing::TestParamInfo<FullStreamCase>& info) {
                             return std::string(info.param.name);
                         });

// Whether one of the threads of `pid` waits for room in a full pipe: in the
// write itself, or, through the stream that never blocks, in the poll
// between its tries.
bool AThreadWaitsInAPipeWrite(pid_t pid) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream wchan(task.path() / "wchan");
        std::string where;
        if (std::getline(wchan, where) &&
            (where.find("pipe_write") != std::string::npos || where.find("poll") != std::string::npos))
            return true;
    }
    return false;
}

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
            SeeTheRequestQuietly();
            std::fprintf(stderr, "a line of the shut-down\n");
            waiting.join();
            _exit(7);
        },
        true);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(owntemp::WaitUntil([&] { return AThreadWaitsInAPipeWrite(child.pid); })) << "no line waits";
    kill(child.pid, SIGTERM);
    std::string written;
    EXPECT_EQ(child.Finish(&written), 7) << "1: ended by the watchdog; -1: still running";
    EXPECT_EQ(written.find_first_not_of('x'), std::string::npos) << "a line went into a full pipe";
}

}  // namespace
