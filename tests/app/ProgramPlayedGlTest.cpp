// A run folder played as a player plays it, with the real pointer and keys:
// the menus, a screenshot with F10, a setting changed on the Options page,
// a name changed on the Players page, the Quit button. The case checks what
// the session leaves there (the files a player's run folder holds beside the
// build's); with KESTRANE_PLAYED_RUN_FOLDER set it also leaves the played
// folder at that path, for a run of the program suites over it
// (PlayedRunFolderTest.sh).
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "RealPointer.h"
#include "ShownFrames.h"

namespace {

namespace fs = std::filesystem;

// What the case writes beside the game's own files: not the player's.
constexpr const char* kCaseFiles[] = {"errors.txt", "opener.sh"};

class PlayedRunFolder : public ProgramInFolder {};

TEST_F(PlayedRunFolder, LeavesTheLogSettingsNamesAndScreenshotAPlayerLeaves) {
    RealPointer pointer;
    ShownFrames screen;
    pid_t pid = -1;
    ASSERT_NO_FATAL_FAILURE(StartAtTheMenus(pointer, screen, &pid));
    ASSERT_TRUE(WaitUntilMenusStill(pointer, screen, pid)) << "the menus did not come to rest";
    pointer.Tap(XK_F10);
    ASSERT_TRUE(owntemp::WaitUntil([&] { return WrittenCaptures() == 1 || !Running(pid); })) << "no screenshot";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 30.0f)) << "Options";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 90.0f, 0.0f)) << "the shadows' switch";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -200.0f)) << "Back, which saves the settings";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 90.0f)) << "Play";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, 0.0f)) << "Players";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 90.0f, 60.0f)) << "the first player's name";
    // "Player 1" erased, "ada" typed and kept with Return, a key a frame
    // from the first frame after the click on: SDL takes a key released
    // and pressed again at once for the key held down, and drops it.
    std::vector<unsigned long> keys(8, XK_BackSpace);
    keys.insert(keys.end(), {XK_a, XK_d, XK_a, XK_Return});
    for (const unsigned long key : keys) {
        ASSERT_TRUE(ShowsFrames(screen, pointer, pid, 1)) << "the game ended on the Players page";
        pointer.Tap(key);
    }
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -150.0f)) << "Back, which saves the names";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -150.0f)) << "Back to the main page";
    ASSERT_TRUE(ClickWhenStill(pointer, screen, pid, 0.0f, -150.0f)) << "Quit";
    EXPECT_EQ(Finish(pid), 0) << ReadFile("errors.txt");

    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "- Free Game : end");
    EXPECT_TRUE(fs::is_regular_file("captures/screenshot000000.png"));
    EXPECT_TRUE(fs::is_directory("save"));
    EXPECT_NE(ReadFile("config.ini").find("Shadow=0"), std::string::npos) << ReadFile("config.ini");
    const std::string names = ReadFile("playersname.txt");
    EXPECT_EQ(names.substr(0, 8), std::string("\xFF\xFE"
                                              "a\0d\0a\0",
                                              8));

    const char* keep = std::getenv("KESTRANE_PLAYED_RUN_FOLDER");
    if (keep == nullptr || *keep == '\0' || HasFailure()) return;
    for (const char* file : kCaseFiles) fs::remove(file);
    std::error_code error;
    fs::copy(folder, keep, fs::copy_options::recursive, error);
    EXPECT_FALSE(error) << "cannot copy the played folder to " << keep << ": " << error.message();
}

}  // namespace
