// The real game with rooms a modder could hand it, within the draw-work
// bound a room is loaded under: a background.3ds whose 65,535 faces each
// cover the floor (such a room drew no frame of the round in 40 s, and the
// round could be neither played nor left), and one of 65,533 slivers across
// the room, through the near plane and across the whole screen, that fill
// few pixels (the round ran at a tenth of the shipped room's frame rate and
// answered Escape after 3 to 8 s). Their frames are now bounded: the round
// comes, takes keys (an F10 writes a screenshot, kept in the case's folder
// when it fails; Escape in the player's turn opens the in-game menu, whose
// page the next frames show, read back from the screen), says once that it
// left faces out, and ends through its shut-down soon after a request.
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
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

// A pixel changed: a channel moved by more than a blend's rounding.
bool Changed(std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 24) return true;
    return false;
}

// The share of the pixels changed between two pictures of one size.
double ChangedShare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) changed += Changed(a[i], b[i]);
    return double(changed) / double(a.size());
}
// The black pixels of the player's hand, along the bottom left of a 1280 x
// 1024 screen: its tiles' pips, drawn in the player's turn only.
int HandPips(const std::vector<std::uint32_t>& screen, int width) {
    int pips = 0;
    if (width < 700 || screen.size() < static_cast<std::size_t>(width) * 980) return 0;
    for (int y = 820; y < 980; ++y)
        for (int x = 0; x < 700; ++x) {
            const std::uint32_t pixel = screen[static_cast<std::size_t>(y) * width + x];
            pips += (pixel >> 16) < 60 && ((pixel >> 8) & 0xff) < 60 && (pixel & 0xff) < 60;
        }
    return pips;
}
const int kHandPips = 500;

// With both rooms, two frames of the round at rest differ in no pixel and
// the in-game menu's page changes half the screen, in the third frame shown
// after Escape (the first may come from a pass begun before the key, the
// second read it): a few frames more are left for a loaded host.
const double kStillShare = 0.02;
const double kMenuShare = 0.25;
const int kFramesToAnswer = 6;

void PrintTo(const CraftedRoom& row, std::ostream* out) { *out << row.name; }

class ProgramRoomFill : public ProgramInFolder, public testing::WithParamInterface<CraftedRoom> {};

TEST_P(ProgramRoomFill, LeavesTheRoundPlayableAndEndable) {
    const std::string shipped = (GeneratedRunFolder() / "data/gfx/3d/background.3ds").string();
    ASSERT_TRUE(GetParam().write(shipped, "data/gfx/3d/background.3ds", GetParam().faces));
    RealPointer pointer;
    ShownFrames screen;
    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMenus(pointer, screen, &pid));
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 90.0f)) << "Play";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 60.0f)) << "One player: the round's start screen";
    // The start screen's first frame draws the room.
    const auto leftOut = [] { return ReadFile("errors.txt").find(kLeftOutLine) != std::string::npos; };
    owntemp::WaitUntil([&] { return leftOut() || !Running(pid); });
    ASSERT_TRUE(leftOut()) << ReadFile("errors.txt");
    pointer.Click();  // the start screen's release starts play
    ASSERT_TRUE(TapF10UntilCaptured(pointer, screen, pid)) << "no screenshot: the round took no key";
    // The round opens its menu in the player's turn only: the player's hand
    // shows its pips then, the computer's turn hides them.
    std::vector<std::uint32_t> inPlay, shown;
    ASSERT_TRUE(screen.ReadScreen(&inPlay));
    int waited = 0;
    for (; HandPips(inPlay, screen.Width()) < kHandPips; ++waited) {
        ASSERT_TRUE(ShowsFrames(screen, pointer, pid, 1)) << "the player's turn did not come";
        ASSERT_TRUE(screen.ReadScreen(&inPlay));
    }
    std::printf("the player's turn %d frames after the screenshot\n", waited);
    // Two frames of the round shown one after the other, nothing touched,
    // are nearly the same once the turn's change has come to rest (the open
    // ends' markers pulse): what changes after Escape is the menu's page.
    for (double still = 1.0; still >= kStillShare;) {
        ASSERT_TRUE(ShowsFrames(screen, pointer, pid, 1)) << "the round did not come to rest";
        ASSERT_TRUE(screen.ReadScreen(&shown));
        still = ChangedShare(inPlay, shown);
        std::printf("two frames of the round differ in %.4f of the screen\n", still);
        inPlay.swap(shown);
    }
    // Escape in play opens the in-game menu, whose page is drawn over the
    // round from the pass that reads the key: the frames shown after it are
    // read back until one shows the page.
    const Clock::time_point escaped = Clock::now();
    pointer.Tap(XK_Escape);
    int frames = 0;
    double changed = 0;
    while (frames < kFramesToAnswer && changed < kMenuShare) {
        ASSERT_TRUE(ShowsFrames(screen, pointer, pid, 1)) << ReadFile("errors.txt");
        ++frames;
        ASSERT_TRUE(screen.ReadScreen(&shown));
        changed = ChangedShare(inPlay, shown);
    }
    const double afterEscape = std::chrono::duration<double>(Clock::now() - escaped).count();
    if (changed >= kMenuShare)
        std::printf(
            "the in-game menu shown %.2f s after Escape, in the frame %d after it (%.3f of the screen changed)\n",
            afterEscape, frames, changed);
    ASSERT_GE(changed, kMenuShare) << "Escape unanswered " << frames << " frames after it";
    // The menu takes keys: an F10 in it writes a screenshot. (Which frame
    // each file holds is not compared: a file is begun after its F10 is
    // read, at a time of the writer's, so on a loaded host one asked for
    // in the round may come after the menu's page is shown.)
    ASSERT_TRUE(TapF10UntilCaptured(pointer, screen, pid, CapturesBegun() + 1)) << "no screenshot after Escape";

    const Clock::time_point asked = Clock::now();
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");
    const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
    std::printf("ended %.2f s after SIGTERM\n", seconds);
    // Through its own shut-down, not the watchdog's end, which judges by the
    // shut-down's progress and says so.
    EXPECT_EQ(ReadFile("errors.txt").find("it stops now"), std::string::npos) << ReadFile("errors.txt");
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
    EXPECT_EQ(Count(ReadFile("errors.txt"), kLeftOutLine), 1u) << ReadFile("errors.txt");
}

INSTANTIATE_TEST_SUITE_P(Rooms, ProgramRoomFill, testing::ValuesIn(kRooms),
                         [](const testing::TestParamInfo<CraftedRoom>& info) { return std::string(info.param.name); });

}  // namespace
