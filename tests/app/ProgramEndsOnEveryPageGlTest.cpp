// The game program ended by a request (SIGTERM) on each page of its menus,
// reached with the real pointer as a player reaches it: the shut-down runs
// and the game ends with status 0. In the AddressSanitizer build the test
// command runs these cases with leak detection on, where the game's end
// reports what it left unfreed and fails the case: the fonts of the help,
// load and credits pages were left open (36-107 KB each), the menus' end
// having stopped the font library before them.
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GameTestSupport.h"

namespace {

// A page and the clicks that reach it from the main page, in the script's
// points of the full-screen 1280 x 1024 mode.
struct Page {
    const char* name;
    std::vector<std::pair<float, float>> clicks;
};

void PrintTo(const Page& c, std::ostream* out) { *out << c.name; }

class ProgramEndsOnEveryPage : public ProgramInFolder, public testing::WithParamInterface<Page> {};

// The libraries the test command has the game preload (KESTRANE_GAME_PRELOAD,
// its leak stage): Mesa's driver, which the game's end unloads before the
// leak checker runs, would otherwise leave the blocks it keeps in no module
// a suppression can name.
std::vector<std::string> PreloadWrapper() {
    const char* preload = std::getenv("KESTRANE_GAME_PRELOAD");
    if (preload == nullptr || *preload == '\0') return {};
    return {"env", std::string("LD_PRELOAD=") + preload};
}

TEST_P(ProgramEndsOnEveryPage, ThroughItsShutDownWithStatusZero) {
    RealPointer pointer;
    ShownFrames screen;
    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMenus(pointer, screen, &pid, PreloadWrapper()));
    for (const auto& [x, y] : GetParam().clicks)
        ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, x, y)) << "(" << x << ", " << y << ")";
    // The page shown and at rest: the click's action has run.
    ASSERT_TRUE(WaitUntilMenusStill(pointer, screen, pid)) << "the page did not come to rest";
    kill(pid, SIGTERM);
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_FALSE(log.empty() || log.back() != "- Free Game : end") << "the shut-down did not run";
}

const Page kPages[] = {
    {"Main", {}},
    {"Play", {{0.0f, 90.0f}}},
    {"Players", {{0.0f, 90.0f}, {0.0f, 0.0f}}},
    {"Load", {{0.0f, 90.0f}, {0.0f, -60.0f}}},
    {"Options", {{0.0f, 30.0f}}},
    {"Help", {{0.0f, -30.0f}}},
    {"Credits", {{0.0f, -90.0f}}},
};

INSTANTIATE_TEST_SUITE_P(Pages, ProgramEndsOnEveryPage, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<Page>& info) { return std::string(info.param.name); });

}  // namespace
