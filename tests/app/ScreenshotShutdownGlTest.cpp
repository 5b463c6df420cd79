// F10 in a round writes its file while the round runs on; a game shut down
// right after the key still leaves the whole file: the shut-down waits for
// the write. Two F10s in one pass give two files, each of the frame it was
// taken from. Files are read back with SDL_image (libpng) and compared with
// the frame itself.
#include <algorithm>

#include "SizedGame.h"
#include "RoundRules.h"
#include "StateLoop.h"

namespace {

namespace fs = std::filesystem;

class ScreenshotShutdown : public GameAtScreenSize {
protected:
    // One player, then Space on the start screen: a round in play, drawn.
    static void EnterRound() {
        ASSERT_NO_FATAL_FAILURE(EnterRoundInPlay());
        for (int i = 0; i < 5; ++i) Pass();
    }
    static std::vector<std::string> Captures() {
        std::vector<std::string> names;
        const fs::path dir = fs::current_path() / "captures";
        if (fs::exists(dir))
            for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static void ExpectSameFrame(const Picture& shot, const Picture& frame, const std::string& name) {
        ASSERT_EQ(shot.width, frame.width) << name;
        ASSERT_EQ(shot.height, frame.height) << name;
        EXPECT_TRUE(shot.rgba == frame.rgba) << name << " is not the frame it was taken from";
    }
};

TEST_P(ScreenshotShutdown, AShutDownRightAfterF10LeavesTheWholeFile) {
    ASSERT_NO_FATAL_FAILURE(EnterRound());
    // The frame on screen, as the engine reads it, written and waited for.
    game.engine.SaveScreenshot("frame");
    Picture frame;
    ASSERT_TRUE(frame.Load("frame0000.png"));
    // F10 alone: the round's update takes the screenshot, nothing is drawn
    // after it, and the game shuts down at once.
    PushKey(SDL_KEYDOWN, SDLK_F10);
    PushKey(SDL_KEYUP, SDLK_F10);
    StateTable[static_cast<int>(game.round.state)].update();
    FreeGame();
    const std::vector<std::string> names = Captures();
    ASSERT_EQ(names, std::vector<std::string>{"screenshot000000.png"});
    Picture shot;
    ASSERT_TRUE(shot.Load("captures/" + names[0]));
    ExpectSameFrame(shot, frame, names[0]);
}

TEST_P(ScreenshotShutdown, TwoF10sInOnePassGiveTwoFilesOfTheirFrames) {
    ASSERT_NO_FATAL_FAILURE(EnterRound());
    game.engine.SaveScreenshot("frame");
    Picture frame;
    ASSERT_TRUE(frame.Load("frame0000.png"));
    for (int i = 0; i < 2; ++i) {
        PushKey(SDL_KEYDOWN, SDLK_F10);
        PushKey(SDL_KEYUP, SDLK_F10);
    }
    StateTable[static_cast<int>(game.round.state)].update();
    // Files written in the background carry the same numbers as before.
    game.engine.FinishScreenshots();
    const std::vector<std::string> names = Captures();
    ASSERT_EQ(names, (std::vector<std::string>{"screenshot000000.png", "screenshot010000.png"}));
    for (const std::string& name : names) {
        Picture shot;
        ASSERT_TRUE(shot.Load("captures/" + name)) << name;
        ExpectSameFrame(shot, frame, name);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenshotShutdown, testing::ValuesIn(kTwoScreenSizes), SizeName);

}  // namespace
