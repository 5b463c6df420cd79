// What the start's budget charges the shipped game's start: its reading
// (every picture's decode, every model's check and read, every scene's
// buffers), as the game's log gives it ("- Start's reading : 0.112 s of CPU
// time, of the 3 s it may"), for starts with the intro (-windowed) and
// without it (-nologo), on one core (the program's CPU affinity; the
// renderer then draws on the game thread) and on all this process may use.
// Each run starts the program in a copy of the run folder and, once the log
// says the start is done, reads the charge and the game thread's CPU time
// so far (all its work, the charged reading among it), then ends it with a
// SIGTERM; a row gives the least, the median and the most of each over the
// runs, how many reached the menus with no "not read" line and how many
// ended with status 0.
//
//   bench_start_reading RUN_FOLDER [RUNS]
//
// RUN_FOLDER holds the kestrane program (build/run of any build); RUNS, by
// default 5, the runs of each row. Run it under an X server whose screen is
// 1280x1024, e.g.
//   Xvfb :NN -screen 0 1280x1024x24 -nolisten tcp -noreset +extension GLX &
//   DISPLAY=:NN build/bench/app/bench_start_reading build/run 10
// With LP_NUM_THREADS=0 in the environment the renderer draws on the game
// thread on every core too.
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "StartInFolder.h"

namespace {

namespace fs = std::filesystem;
using benchstart::ReadText;
using Clock = std::chrono::steady_clock;

// The game thread's CPU seconds so far: the first figure of its schedstat,
// nanoseconds on a CPU.
double GameThreadCpuSeconds(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat";
    unsigned long long ns = 0;
    std::ifstream(path) >> ns;
    return double(ns) / 1e9;
}

// The charge the log's line gives, -1 without it.
double Charged(const std::string& log) {
    const char kCharge[] = "- Start's reading : ";
    const size_t at = log.find(kCharge);
    return at == std::string::npos ? -1 : std::atof(log.c_str() + at + sizeof kCharge - 1);
}

struct Run {
    bool clean = false;  // the menus, no "not read" line
    int status = -1;
    double charged = -1;
    double threadCpu = -1;
};

// One start in the folder: on `core` alone, or on every core when it is -1.
Run StartOnce(const fs::path& folder, const char* mode, int core) {
    Run run;
    fs::remove(folder / "game.log");
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    if (core >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    const pid_t pid = benchstart::StartInFolder(folder, mode);
    sched_setaffinity(0, sizeof all, &all);
    if (pid < 0) return run;
    const Clock::time_point spawnedAt = Clock::now();
    std::string log;
    int status = 0;
    bool ended = false;
    while (!ended && Clock::now() - spawnedAt < std::chrono::seconds(120)) {
        const double cpu = GameThreadCpuSeconds(pid);
        log = ReadText(folder / "game.log");
        if (Charged(log) >= 0) {
            run.threadCpu = cpu;
            break;
        }
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    log = ReadText(folder / "game.log");
    run.charged = Charged(log);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.clean = log.find("* Game : End Init") != std::string::npos &&
                ReadText(folder / "errors.txt").find("not read") == std::string::npos;
    return run;
}

std::string Spread(std::vector<double> values) {
    if (values.empty()) return "-";
    std::sort(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.3f / %.3f / %.3f", values.front(), values[values.size() / 2], values.back());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (!benchstart::RunFolderGiven(argc, argv, "bench_start_reading RUN_FOLDER [RUNS]")) return 2;
    if (!benchstart::DisplayNamed("bench_start_reading")) return 2;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path folder = benchstart::CopyRunFolder(fs::absolute(argv[1]), "start_reading");
    if (folder.empty()) return 1;
    cpu_set_t all;
    sched_getaffinity(0, sizeof all, &all);
    int core = 0;
    while (!CPU_ISSET(core, &all)) ++core;
    std::printf("%-28s %5s %6s %8s  %-26s %-26s\n", "start", "runs", "clean", "status 0",
                "charged s (least/median/most)", "game thread CPU s");
    int failures = 0;
    for (const char* mode : {"-windowed", "-nologo"}) {
        for (const int on : {core, -1}) {
            std::vector<double> charged, cpu;
            int clean = 0, good = 0;
            for (int i = 0; i < runs; ++i) {
                const Run run = StartOnce(folder, mode, on);
                clean += run.clean;
                good += run.status == 0;
                if (run.charged >= 0) charged.push_back(run.charged);
                if (run.threadCpu >= 0) cpu.push_back(run.threadCpu);
            }
            char name[64];
            std::snprintf(name, sizeof name, "%s, %s", mode, on >= 0 ? "one core" : "all cores");
            std::printf("%-28s %5d %6d %8d  %-30s %-26s\n", name, runs, clean, good, Spread(charged).c_str(),
                        Spread(cpu).c_str());
            std::fflush(stdout);
            failures += runs - std::min(clean, good);
        }
    }
    fs::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
