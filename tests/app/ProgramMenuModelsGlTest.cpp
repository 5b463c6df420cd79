// The real game on menu models a modder or a script could hand it. A
// button.3ds of 65,535 faces put on 300 or 2,048 objects by a loop appended
// to the menu script took the process to 730 MB and more (2.5 GB with
// larger faces, with no first frame in 20 s and SIGTERM served only by the
// watchdog): the menus now draw a bounded frame.
#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CraftedModels.h"
#include "GameTestSupport.h"
#include "RealPointer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The line that says the frame left models out, up to their count.
const char kLeftOutLine[] = "The menus draw at most 512 models and 524288 triangles a frame: ";

std::size_t Count(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

class HeavyButtons : public ProgramInFolder, public testing::WithParamInterface<int> {};

TEST_P(HeavyButtons, ShowTheFirstMenuFrameSoonAndEndOnRequest) {
    // A grid of 512 points and 65,535 thin faces of about a hundred pixels
    // each, the most a 3DS mesh holds, in place of the button's plate.
    const std::string model = "data/gfx/menu/button.3ds";
    ASSERT_TRUE(craftedmodels::WriteGridModel((GeneratedRunFolder() / model).string(), model, 512, 65535));
    WriteText("data/scriptdemo.lub",
              ReadFile("data/scriptdemo.lub") + "\nfor i = 1, " + std::to_string(GetParam()) +
                  " do createGraphic(\"D\" .. i); loadMesh(BUTTON_MODEL); "
                  "setTexture(MENU .. \"button.png\"); setPosition((i % 40) * 10 - 200, (i // 40) * 5 - 150, 0); "
                  "setFather(\"MENUMAIN\") end\n");
    RealPointer pointer;
    ASSERT_TRUE(pointer.Ready());
    const Clock::time_point start = Clock::now();
    const pid_t pid = StartProgram("-nologo", "#!/bin/sh\n", "errors.txt");
    ASSERT_TRUE(WaitForLogLine("* Game : End Init", 10)) << ReadFile("errors.txt");
    // The frame an F10 is pressed in is the one written to captures/.
    pointer.Tap(XK_F10);
    bool shown = false;
    while (!shown && Clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = !NewestCapture("captures", "screenshot").empty();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("first menu frame written %.1f s after the start\n", seconds);
    EXPECT_TRUE(shown) << "no menu frame within 10 s";
    kill(pid, SIGTERM);
    long peakKilobytes = 0;
    EXPECT_EQ(Finish(pid, 10, &peakKilobytes), 0) << ReadFile("errors.txt");
    std::printf("peak resident size %ld MB\n", peakKilobytes / 1024);
    EXPECT_LT(peakKilobytes, 600L * 1024);
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end");
    EXPECT_EQ(Count(ReadFile("errors.txt"), kLeftOutLine), 1u) << ReadFile("errors.txt");
}

// Past 2,000 objects the script's own bound cuts the loop.
INSTANTIATE_TEST_SUITE_P(Loop, HeavyButtons, testing::Values(300, 2048), [](const testing::TestParamInfo<int>& info) {
    return std::to_string(info.param) + "Objects";
});

}  // namespace
