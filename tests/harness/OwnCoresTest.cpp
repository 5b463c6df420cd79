// The busy loops of OwnCores.h end with the case that made them, however it
// ends: those of a case that crashed, which no destructor kills, used to
// spin on their cores for good, beside every later test.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CaseDeadline.h"
#include "OwnCores.h"

namespace {

// Whether the process has ended: gone from /proc, or a zombie that nobody
// has reaped yet.
bool Ended(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return true;
    return stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

// Whether the process may run on `core` alone.
bool PinnedTo(pid_t pid, int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(pid, sizeof set, &set) == 0 && CPU_COUNT(&set) == 1 && CPU_ISSET(core, &set);
}

TEST(OwnCores, TheBusyLoopsOfACaseThatCrashesEndWithIt) {
    constexpr size_t kLoops = 2;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t crashing = fork();
    ASSERT_GE(crashing, 0);
    if (crashing == 0) {
        close(ends[0]);
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        for (size_t i = 0; i < kLoops; ++i) {
            const int core = owncores::ChosenBy(i);
            const pid_t loop = owncores::BusyLoop(core);
            (void)!write(ends[1], &loop, sizeof loop);
            // Pinned, so past its start: spinning.
            owntemp::WaitUntil([&] { return PinnedTo(loop, core); }, std::chrono::milliseconds(1));
        }
        std::abort();  // the case crashes with its loops spinning
    }
    close(ends[1]);
    std::vector<pid_t> loops;
    pid_t loop = 0;
    // As many as it made: the loops hold the pipe's write end too.
    while (loops.size() < kLoops && read(ends[0], &loop, sizeof loop) == static_cast<ssize_t>(sizeof loop))
        loops.push_back(loop);
    close(ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(crashing, &status, 0), crashing);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << "the case did not crash: proves nothing";
    ASSERT_EQ(loops.size(), kLoops);
    for (const pid_t busy : loops) {
        ASSERT_GT(busy, 0);
        const bool ended = owntemp::WaitUntil([busy] { return Ended(busy); });
        if (!ended) kill(busy, SIGKILL);  // so that the failure leaves nothing spinning
        EXPECT_TRUE(ended) << "the busy loop " << busy << " outlived its case";
    }
}

}  // namespace
