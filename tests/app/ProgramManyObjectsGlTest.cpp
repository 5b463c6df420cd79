// The game program started from a copy of the run folder whose room and
// table are each of thousands of one-triangle objects, within the file
// caps. Each object has its own vertex buffer, and building and releasing
// them once cost time in the square of their number: a room and a table
// of 12,000 objects each reached the menus after 36 CPU-seconds and, asked
// to end there, were still releasing their buffers when the watchdog
// stopped the game (status 1). Now such a start reaches the menus, and a
// SIGTERM at the menus or while the room is being read and built ends the
// game through its shut-down with status 0. So does a room of 32,768
// keyframer nodes in a chain, a star or a deep tree, whose check once
// walked each node up to its root and spent the start's budget on a chain.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "CraftedModels.h"
#include "GameTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Enough objects that the old registry's walks took seconds to release
// them: 8,000 buffers, where 24,000 took half a minute to build.
constexpr int kObjects = 12000;

const char kOverdueLine[] = "it stops now";  // the watchdog's, had the orderly end not come in time

class ProgramCraftedRoom : public ProgramInFolder {
protected:
    // Sends SIGTERM; the game must end by itself, through its shut-down and
    // not through the watchdog (which stops it with status 1 when its
    // shut-down takes no step for 3 s while it neither runs nor waits for a
    // core, spends 3 s of CPU time without a step, or runs 30 s).
    void ExpectEndsAfterSigterm(pid_t pid) {
        const Clock::time_point sent = Clock::now();
        kill(pid, SIGTERM);
        const int status = Finish(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
        std::printf("ended with status %d %.2f s after SIGTERM\n", status, seconds);
        const std::string errors = ReadFile("errors.txt");
        EXPECT_EQ(status, 0) << errors;
        const std::vector<std::string> log = ReadLines("game.log");
        EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
        EXPECT_EQ(errors.find(kOverdueLine), std::string::npos) << errors;
    }
};

class ProgramManyObjects : public ProgramCraftedRoom {
protected:
    void SetUp() override {
        ProgramCraftedRoom::SetUp();
        for (const char* model : {"background.3ds", "table.3ds"}) {
            const std::string shipped = (GeneratedRunFolder() / "data/gfx/3d" / model).string();
            ASSERT_TRUE(craftedmodels::WriteOneTriangleObjects(shipped, std::string("data/gfx/3d/") + model, kObjects))
                << model;
        }
    }
};

using craftedmodels::NodeShape;

class ProgramNodeShapes : public ProgramCraftedRoom, public testing::WithParamInterface<NodeShape> {
protected:
    void SetUp() override {
        ProgramCraftedRoom::SetUp();
        const std::string shipped = (GeneratedRunFolder() / "data/gfx/3d/background.3ds").string();
        ASSERT_TRUE(craftedmodels::WriteNodeShape(shipped, "data/gfx/3d/background.3ds", GetParam(), kMostNodes));
    }

    static constexpr int kMostNodes = 32768;
};

TEST_F(ProgramManyObjects, StartsAndEndsOnASigtermAtTheMenus) {
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForStartOrEnd(pid)) << ReadFile("errors.txt");
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_NE(std::find(log.begin(), log.end(), "* Game : End Init"), log.end()) << ReadFile("errors.txt");
    ExpectEndsAfterSigterm(pid);
}

// The SIGTERM is sent once the log names the room's read, which its
// thousands of objects make last a few tenths of a CPU-second: it comes
// while the room is read or built, which then stops with its own line, and
// the start ends there.
TEST_F(ProgramManyObjects, EndsOnASigtermWhileTheRoomIsBuilt) {
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForLogLine(pid, "- Load Background Objet :")) << ReadFile("errors.txt");
    ExpectEndsAfterSigterm(pid);
    const std::string errors = ReadFile("errors.txt");
    EXPECT_NE(errors.find("data/gfx/3d/background.3ds : not read, the game was asked to end\n"), std::string::npos)
        << "the request did not stop the room's read or build:\n"
        << errors;
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_NE(std::find(log.begin(), log.end(), "- Init stopped: the game was asked to end"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "* Game : End Init"), log.end());
}

// The room's nodes, in their shape, cost the start a small part of its
// budget: no file is refused, the menus come, and a SIGTERM there ends the
// game with status 0.
TEST_P(ProgramNodeShapes, ReachTheMenusAndEndOnASigterm) {
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForStartOrEnd(pid)) << ReadFile("errors.txt");
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_NE(std::find(log.begin(), log.end(), "* Game : End Init"), log.end()) << ReadFile("errors.txt");
    EXPECT_EQ(ReadFile("errors.txt").find("not read"), std::string::npos) << ReadFile("errors.txt");
    ExpectEndsAfterSigterm(pid);
}

std::string ShapeName(const testing::TestParamInfo<NodeShape>& info) {
    switch (info.param) {
    case NodeShape::kChain:
        return "Chain";
    case NodeShape::kStar:
        return "Star";
    default:
        return "DeepTree";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ProgramNodeShapes,
                         testing::Values(NodeShape::kChain, NodeShape::kStar, NodeShape::kDeepTree), ShapeName);

}  // namespace
