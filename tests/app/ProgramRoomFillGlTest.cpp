// The real game with rooms a modder could hand it, within the draw-work
// bound a room is loaded under: a background.3ds whose 65,535 faces each
// cover the floor (such a room drew no frame of the round in 40 s, and the
// round could be neither played nor left), and one of 65,533 slivers across
// the room, through the near plane and across the whole screen, that fill
// few pixels (the round ran at a tenth of the shipped room's frame rate and
// answered Escape after 3 to 8 s). Their frames are now bounded: the round
// comes, takes keys (an F10 writes a screenshot, kept in the case's folder
// when it fails; Escape opens the in-game menu, shown in a second), says
// once that it left faces out, and ends through its shut-down soon after a
// request.
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CraftedModels.h"
#include "GameTestSupport.h"
#include "RealPointer.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kLeftOutLine[] = "The round's room and table cost the rasteriser at most 20971520 pixels' worth a frame: ";

std::size_t Count(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

struct CraftedRoom {
    const char* name;
    bool (*write)(const std::string& from, const std::string& to, Lib3dsDword faces);
    Lib3dsDword faces;
};

const CraftedRoom kRooms[] = {
    {"FloorCoveringFaces", craftedmodels::WriteFloorCoveringModel, 65535},
    {"Slivers", craftedmodels::WriteSliverModel, 65533},
};

void PrintTo(const CraftedRoom& row, std::ostream* out) { *out << row.name; }

class ProgramRoomFill : public ProgramInFolder, public testing::WithParamInterface<CraftedRoom> {};

TEST_P(ProgramRoomFill, LeavesTheRoundPlayableAndEndable) {
    const std::string shipped = (GeneratedRunFolder() / "data/gfx/3d/background.3ds").string();
    ASSERT_TRUE(GetParam().write(shipped, "data/gfx/3d/background.3ds", GetParam().faces));
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    ShownFrames screen;
    ASSERT_TRUE(screen.Ready());
    // Full screen on the server's only mode, 1280 x 1024.
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForLogLine(pid, "* Game : End Init")) << ReadFile("errors.txt");
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 90.0f)) << "Play";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 60.0f)) << "One player: the round's start screen";
    // The start screen's first frame draws the room.
    const auto leftOut = [] { return ReadFile("errors.txt").find(kLeftOutLine) != std::string::npos; };
    owntemp::WaitUntil([&] { return leftOut() || !Running(pid); });
    ASSERT_TRUE(leftOut()) << ReadFile("errors.txt");
    pointer.Click();  // the start screen's release starts play
    ASSERT_TRUE(TapF10UntilCaptured(pointer, screen, pid)) << "no screenshot: the round took no key";
    // Escape in play opens the in-game menu, whose page is drawn over the
    // round: the screenshot an F10 takes after it shows it.
    const Clock::time_point escaped = Clock::now();
    pointer.Tap(XK_Escape);
    ASSERT_TRUE(TapF10UntilCaptured(pointer, screen, pid, 2)) << "no screenshot after Escape";
    std::printf("a screenshot %.2f s after Escape\n", std::chrono::duration<double>(Clock::now() - escaped).count());

    const Clock::time_point asked = Clock::now();
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    std::printf("ended %.2f s after SIGTERM\n", seconds);
    EXPECT_LT(seconds, 5.0);
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
    EXPECT_EQ(Count(ReadFile("errors.txt"), kLeftOutLine), 1u) << ReadFile("errors.txt");
}

INSTANTIATE_TEST_SUITE_P(Rooms, ProgramRoomFill, testing::ValuesIn(kRooms),
                         [](const testing::TestParamInfo<CraftedRoom>& info) { return std::string(info.param.name); });

}  // namespace
