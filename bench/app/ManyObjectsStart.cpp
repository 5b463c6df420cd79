// The start of the game program with a room and a table of many one-triangle
// objects or of many keyframer nodes: for each case, a copy of a build's run
// folder has its background.3ds and table.3ds remade with that many objects
// each (craftedmodels::WriteOneTriangleObjects; the shipped folder is the
// case of none), or its background.3ds given 32,768 keyframer nodes in one
// of the shapes of craftedmodels::NodeShape, the program is started in it
// without its logo, and the CPU time of the whole process (every thread,
// from /proc) and of its game thread are read when the game's log says its
// start is done, or last before it ended. Then a SIGTERM at the menus, and
// with --moments=N a run for each of N moments spread evenly over the start's
// wall-clock time (for a node shape, over the room's read and build: from
// the log's line for the room to its next, as long as in the first run and
// counted from that line in each), each ended by a SIGTERM at its
// moment: each says its exit status, the seconds from the signal to the end
// and the last step of the start its log names before the shut-down's (with
// the error stream when the end was not status 0 within a second).
//
//   bench_many_objects RUN_FOLDER [--moments=N] [CASE...]
//
// RUN_FOLDER holds the kestrane program (build/run of any build); a CASE is
// a count of objects (0 for the shipped folder) or a node shape: chain,
// star, tree (of depth 16,384), missing (roots naming no mesh) or onemesh
// (roots naming one mesh); by default 0, 12000, 20000 and 32768. Run it
// under an X server whose screen is 1280x1024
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
#include <utility>
#include <vector>

#include "CraftedModels.h"
#include "ProcessCpu.h"
#include "StartInFolder.h"

namespace {

namespace fs = std::filesystem;
using benchstart::ReadText;
using benchstart::Running;
using Clock = std::chrono::steady_clock;

struct Case {
    std::string name;
    int objects = 0;
    bool shaped = false;
    craftedmodels::NodeShape shape = craftedmodels::NodeShape::kChain;
};

constexpr int kShapeNodes = 32768;

// A copy of the run folder with its room and table of `objects` objects
// each, or its room's nodes in the case's shape.
fs::path MakeFolder(const fs::path& runFolder, const Case& made) {
    const int objects = made.objects;
    const fs::path folder = benchstart::CopyRunFolder(runFolder, "many_objects");
    if (folder.empty()) return {};
    if (made.shaped) {
        const fs::path path = folder / "data/gfx/3d/background.3ds";
        if (!craftedmodels::WriteNodeShape((runFolder / "data/gfx/3d/background.3ds").string(), path.string(),
                                           made.shape, kShapeNodes)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            fs::remove_all(folder);
            return {};
        }
    } else if (objects > 0) {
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

constexpr char kRoomLine[] = "- Load Background Objet :";
constexpr char kAfterRoomLine[] = "- Init Menus :";

int RunCase(const fs::path& runFolder, const Case& made, int moments) {
    const fs::path folder = MakeFolder(runFolder, made);
    if (folder.empty()) return 1;
    const pid_t pid = Start(folder);
    if (pid < 0) return 1;
    const std::string processStat = "/proc/" + std::to_string(pid) + "/stat";
    const std::string threadStat = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat";
    const Clock::time_point spawnedAt = Clock::now();
    bool started = false;
    double cpu = 0;
    double gameThreadCpu = 0;
    double roomAt = -1;   // wall seconds when the room's line came
    double roomEnd = -1;  // and the line after it, or the end
    while (!started && Running(pid) && Clock::now() - spawnedAt < std::chrono::seconds(300)) {
        const double process = StatCpuSeconds(processStat);
        const double thread = StatCpuSeconds(threadStat);
        if (process >= 0 && thread >= 0) {
            cpu = process;
            gameThreadCpu = thread;
        }
        const double now = std::chrono::duration<double>(Clock::now() - spawnedAt).count();
        const std::string log = ReadText(folder / "game.log");
        if (roomAt < 0 && log.find(kRoomLine) != std::string::npos) roomAt = now;
        if (roomEnd < 0 && log.find(kAfterRoomLine) != std::string::npos) roomEnd = now;
        started = log.find("* Game : End Init") != std::string::npos;
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - spawnedAt).count();
    if (roomEnd < 0) roomEnd = wall;
    // The menus draw for a moment before the request.
    if (started) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Ending atMenus = EndWithSigterm(pid);
    std::printf("%8s: %s after %.2f CPU-s, %.2f of the game thread (%.2f s; the room read %.3f-%.3f s), SIGTERM at "
                "the menus: status %d after %.3f s\n%s",
                made.name.c_str(), started ? "menus" : "no menus", cpu, gameThreadCpu, wall, roomAt, roomEnd,
                atMenus.status, atMenus.seconds, ModelLines(ReadText(folder / "errors.txt")).c_str());
    std::fflush(stdout);
    // A shape may be stopped by the budget: its status is then the start's
    // failure, said above with its line.
    int failures = started ? (atMenus.status == 0 && atMenus.seconds < 1.0 ? 0 : 1) : (made.shaped ? 0 : 1);
    // A shape's moments fall within the room's read and build, whether the
    // start then reaches the menus or is stopped there.
    const bool overRoom = made.shaped && roomAt >= 0;
    for (int k = 1; k <= moments && (started || overRoom); ++k) {
        const pid_t each = Start(folder);
        if (each < 0) return failures + 1;
        // A shape's moment is counted from the room's line in this run: the
        // time a start takes to reach it varies by more than the room's read.
        const Clock::time_point spawned = Clock::now();
        double at = wall * double(k) / double(moments + 1);
        if (overRoom) {
            while (Running(each) && ReadText(folder / "game.log").find(kRoomLine) == std::string::npos)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            at = std::chrono::duration<double>(Clock::now() - spawned).count() +
                 (roomEnd - roomAt) * double(k) / double(moments + 1);
        }
        std::this_thread::sleep_until(spawned +
                                      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at)));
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
    if (!benchstart::RunFolderGiven(argc, argv, "bench_many_objects RUN_FOLDER [--moments=N] [CASE...]")) return 2;
    if (!benchstart::DisplayNamed("bench_many_objects")) return 2;
    const fs::path runFolder = fs::absolute(argv[1]);
    int moments = 0;
    using craftedmodels::NodeShape;
    const std::pair<const char*, NodeShape> shapes[] = {{"chain", NodeShape::kChain},
                                                        {"star", NodeShape::kStar},
                                                        {"tree", NodeShape::kDeepTree},
                                                        {"missing", NodeShape::kMissingMeshes},
                                                        {"onemesh", NodeShape::kOneMesh}};
    std::vector<Case> cases;
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--moments=", 10) == 0) {
            moments = std::atoi(argv[i] + 10);
            continue;
        }
        Case made{argv[i]};
        for (const auto& [name, shape] : shapes) {
            if (made.name == name) {
                made.shaped = true;
                made.shape = shape;
            }
        }
        if (!made.shaped) made.objects = std::atoi(argv[i]);
        cases.push_back(made);
    }
    if (cases.empty()) {
        for (int objects : {0, 12000, 20000, 32768}) cases.push_back(Case{std::to_string(objects), objects});
    }
    int failures = 0;
    for (const Case& made : cases) failures += RunCase(runFolder, made, moments);
    return failures == 0 ? 0 : 1;
}
