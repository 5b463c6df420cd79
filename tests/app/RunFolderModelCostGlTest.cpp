// The real game started on the private X server from a copy of the run
// folder whose models were remade heavy, each within the file caps: a mesh
// of 65,535 points and faces took 34 to 47 s to weld its normals, a tile,
// a table and a room of one such mesh four minutes; a tile
// of 4,000 small meshes drew at under one frame a second. Now a room and a
// table of the largest meshes start, a tile past what keeps the round's
// frame rate starts after its one line, and a model past what the game
// bears is refused with its line and the start ends.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "CraftedModels.h"
#include "GameTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Craft { Grid, Crowded, Meshes };

struct Remade {
    const char* file;  // under data/gfx/3d/
    Craft craft;
    int count;  // points and faces of the grid, or meshes
};

struct ModelCase {
    const char* what;
    std::vector<Remade> models;
    bool starts;
    std::vector<const char*> lines;  // every line the error stream must hold, once each
};

void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.what; }

const ModelCase kCases[] = {
    {"a table and a room each of one mesh of 65,535 points and faces",
     {{"table.3ds", Craft::Grid, 65535}, {"background.3ds", Craft::Grid, 65535}},
     true,
     {}},
    {"a table and a room each of 100,000 points and faces in two meshes",
     {{"table.3ds", Craft::Grid, 100000}, {"background.3ds", Craft::Grid, 100000}},
     true,
     {"data/gfx/3d/background.3ds : 100000 points to draw 2 times a frame, past the 65536 that keep the round's "
      "frame rate: it will draw more slowly\n",
      "data/gfx/3d/table.3ds : 100000 points to draw 2 times a frame, past the 65536 that keep the round's frame "
      "rate: it will draw more slowly\n"}},
    {"a tile of 16 meshes", {{"domino.3ds", Craft::Meshes, 16}}, true, {}},
    {"a tile of 1,024 points and faces", {{"domino.3ds", Craft::Grid, 1024}}, true, {}},
    {"a tile of 17 meshes",
     {{"domino.3ds", Craft::Meshes, 17}},
     true,
     {"data/gfx/3d/domino.3ds : 17 objects to draw 84 times a frame, past the 16 that keep the round's frame rate: "
      "it will draw more slowly\n"}},
    {"a tile of 1,025 faces",
     {{"domino.3ds", Craft::Grid, 1025}},
     true,
     {"data/gfx/3d/domino.3ds : 1025 faces to draw 84 times a frame, past the 1024 that keep the round's frame "
      "rate: it will draw more slowly\n"}},
    {"a tile of 4,000 points and faces",
     {{"domino.3ds", Craft::Grid, 4000}},
     true,
     {"data/gfx/3d/domino.3ds : 4000 points to draw 84 times a frame, past the 2048 that keep the round's frame "
      "rate: it will draw more slowly\n"}},
    {"a tile of one mesh of 65,535 points and faces",
     {{"domino.3ds", Craft::Grid, 65535}},
     true,
     {"data/gfx/3d/domino.3ds : 65535 points to draw 84 times a frame, past the 2048 that keep the round's frame "
      "rate: it will draw more slowly\n"}},
    {"a tile of 4,000 meshes",
     {{"domino.3ds", Craft::Meshes, 4000}},
     false,
     {"data/gfx/3d/domino.3ds : 4000 objects, 224000 points and 112000 faces to draw 84 times a frame, past the "
      "15000000 points and faces a frame may draw (an object counting 75): not read\n"}},
    {"a room of 65,535 points within a ten-millionth of one place",
     {{"background.3ds", Craft::Crowded, 65535}},
     false,
     {"data/gfx/3d/background.3ds : object Floor has its points crowded too close together to weld their normals "
      "(65535 points, 65535 faces): not read\n"}},
};

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class HeavyModels : public ProgramInFolder, public testing::WithParamInterface<ModelCase> {};

TEST_P(HeavyModels, StartOrAreRefusedWithTheirLine) {
    const ModelCase& c = GetParam();
    for (const Remade& m : c.models) {
        const std::string shipped = (GeneratedRunFolder() / "data/gfx/3d" / m.file).string();
        const std::string path = std::string("data/gfx/3d/") + m.file;
        bool made = false;
        switch (m.craft) {
        case Craft::Grid:
            made = craftedmodels::WriteGridModel(shipped, path, Lib3dsDword(m.count), Lib3dsDword(m.count));
            break;
        case Craft::Crowded:
            made = craftedmodels::WriteCrowdedModel(shipped, path, Lib3dsDword(m.count));
            break;
        case Craft::Meshes:
            made = craftedmodels::WriteManyMeshModel(shipped, path, m.count);
            break;
        }
        ASSERT_TRUE(made) << path;
    }
    const Clock::time_point start = Clock::now();
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    // Before, the two meshes of 65,535 points kept the start waiting for
    // well over a minute: past the case's own limit.
    WaitForStartOrEnd(pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::vector<std::string> log = ReadLines("game.log");
    const bool started = std::find(log.begin(), log.end(), "* Game : End Init") != log.end();
    std::printf("%s: %s after %.1f s\n", c.what,
                started        ? "started"
                : Running(pid) ? "still starting"
                               : "ended",
                seconds);
    if (c.starts) {
        ASSERT_TRUE(started) << ReadFile("errors.txt");
        // It goes on running its menus until asked to end: they draw the
        // models and come to rest.
        RealPointer pointer;
        ASSERT_TRUE(pointer.Ready());
        ShownFrames screen;
        ASSERT_TRUE(screen.Ready());
        EXPECT_TRUE(WaitUntilMenusStill(pointer, screen, pid)) << ReadFile("errors.txt");
        EXPECT_TRUE(Running(pid));
        kill(pid, SIGTERM);
        EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");
    } else {
        EXPECT_FALSE(started);
        EXPECT_NE(Finish(pid), -1) << "still running";
    }
    const std::string errors = ReadFile("errors.txt");
    for (const char* line : c.lines) EXPECT_EQ(Occurrences(errors, line), 1u) << line << errors;
    if (c.lines.empty()) {
        EXPECT_EQ(errors.find("data/gfx/3d/"), std::string::npos) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(RunFolder, HeavyModels, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                             std::string name = std::to_string(info.index) + "_";
                             for (const char* ch = info.param.what; *ch; ++ch)
                                 name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
                             return name;
                         });

}  // namespace
