// The start of the game program with a room and a table of many one-triangle
// objects: for each case, a copy of a build's run folder has its
// background.3ds and table.3ds remade with that many objects each
// (craftedmodels::WriteOneTriangleObjects; the shipped folder is the case of
// none), the program is started in it without its logo, and the CPU time of
// the whole process (every thread, from /proc) is read when the game's log
// says its start is done. Then a SIGTERM at the menus, and with --moments=N a
// run for each of N moments spread evenly over the start's wall-clock time,
// each ended by a SIGTERM at its moment: each says its exit status, the
// seconds from the signal to the end and the last step of the start its
// log names before the shut-down's (with the error stream when the end
// was not status 0 within a second).
//
//   bench_many_objects RUN_FOLDER [--moments=N] [OBJECTS...]
//
// RUN_FOLDER holds the kestrane program (build/run of any build); OBJECTS
// are the counts to run (0 for the shipped folder; by default 0, 12000,
// 20000 and 32768). Run it under an X server whose screen is 1280x1024
// (the game goes full screen on it), e.g.
//   Xvfb :NN -screen 0 1280x1024x24 -nolisten tcp -noreset +extension GLX &
//   DISPLAY=:NN build/bench/app/bench_many_objects build/run --moments=20
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CraftedModels.h"
#include "ProcessCpu.h"
#include "StartInFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Running(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// A copy of the run folder with its room and table of `objects` objects each.
fs::path MakeFolder(const fs::path& runFolder, int objects) {
    std::string pattern = (fs::temp_directory_path() / "many_objects.XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    const fs::path folder = pattern;
    fs::copy(runFolder, folder, fs::copy_options::recursive);
    fs::remove_all(folder / "captures");
    fs::remove(folder / "game.log");
    if (objects > 0) {
        for (const char* model : {"background.3ds", "table.3ds"}) {
            const fs::path path = folder / "data/gfx/3d" / model;
            if (!craftedmodels::WriteOneTriangleObjects((runFolder / "data/gfx/3d" / model).string(), path.string(),
                                                        objects)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                fs::remove_all(folder);
                return {};
            }
        }
    }
    std::ofstream(folder / "config.ini") << "[Game]\nShadow=1\nReflect=1\nSound=0\nMusic=0\n";
    return folder;
}

pid_t Start(const fs::path& folder) {
    fs::remove(folder / "game.log");
    return benchstart::StartInFolder(folder);
}

struct Ending {
    int status;      // exit status, 128 + the signal, or -1 when killed after 10 s
    double seconds;  // from the signal to the end
};

Ending EndWithSigterm(pid_t pid) {
    const Clock::time_point asked = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    bool ended = false;
    while (!ended && Clock::now() - asked < std::chrono::seconds(10)) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return {-1, seconds};
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), seconds};
}

// The lines of the error stream that name a model.
std::string ModelLines(const std::string& errors) {
    std::string lines;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);)
        if (line.find(".3ds") != std::string::npos) lines += "    " + line + "\n";
    return lines;
}

// The last step the game's log names before its shut-down's own lines:
// where the start was when the request came.
std::string LogStepAt(const fs::path& folder) {
    std::istringstream log(ReadText(folder / "game.log"));
    std::string step;
    for (std::string line; std::getline(log, line);) {
        if (line.find("Free") != std::string::npos || line.find("stopped") != std::string::npos) break;
        step = line;
    }
    return step;
}

int RunCase(const fs::path& runFolder, int objects, int moments) {
    const fs::path folder = MakeFolder(runFolder, objects);
    if (folder.empty()) return 1;
    const pid_t pid = Start(folder);
    if (pid < 0) return 1;
    const Clock::time_point spawnedAt = Clock::now();
    bool started = false;
    double cpu = 0;
    while (!started && Running(pid) && Clock::now() - spawnedAt < std::chrono::seconds(300)) {
        cpu = ProcessCpuSeconds(pid);
        started = ReadText(folder / "game.log").find("* Game : End Init") != std::string::npos;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - spawnedAt).count();
    // The menus draw for a moment before the request.
    if (started) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Ending atMenus = EndWithSigterm(pid);
    std::printf("%5d objects: %s after %.2f CPU-s (%.2f s), SIGTERM at the menus: status %d after %.3f s\n%s", objects,
                started ? "menus" : "no menus", cpu, wall, atMenus.status, atMenus.seconds,
                ModelLines(ReadText(folder / "errors.txt")).c_str());
    std::fflush(stdout);
    int failures = started && atMenus.status == 0 && atMenus.seconds < 1.0 ? 0 : 1;
    for (int k = 1; k <= moments && started; ++k) {
        const pid_t each = Start(folder);
        if (each < 0) return failures + 1;
        const double at = wall * double(k) / double(moments + 1);
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        const bool reached = ReadText(folder / "game.log").find("* Game : End Init") != std::string::npos;
        const Ending ending = EndWithSigterm(each);
        std::printf("    SIGTERM at %5.2f s%s: status %d after %.3f s  (%s)\n", at, reached ? " (menus)" : "",
                    ending.status, ending.seconds, LogStepAt(folder).c_str());
        if (ending.status != 0 || ending.seconds >= 1.0) std::printf("%s", ReadText(folder / "errors.txt").c_str());
        std::fflush(stdout);
        if (ending.status != 0 || ending.seconds >= 1.0) ++failures;
    }
    fs::remove_all(folder);
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !fs::exists(fs::path(argv[1]) / "kestrane")) {
        std::fprintf(stderr, "usage: bench_many_objects RUN_FOLDER [--moments=N] [OBJECTS...]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_many_objects: no X server (DISPLAY is not set)\n");
        return 2;
    }
    const fs::path runFolder = fs::absolute(argv[1]);
    int moments = 0;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--moments=", 10) == 0) {
            moments = std::atoi(argv[i] + 10);
        } else {
            counts.push_back(std::atoi(argv[i]));
        }
    }
    if (counts.empty()) counts = {0, 12000, 20000, 32768};
    int failures = 0;
    for (int objects : counts) failures += RunCase(runFolder, objects, moments);
    return failures == 0 ? 0 : 1;
}
