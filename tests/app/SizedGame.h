// A game started from a copy of the run folder at one of the sizes the
// options offer (and, for the suites that check what the game draws in each,
// in one of its languages): config.ini names the case's size and language.
// With them, one pass of the game's loop and the way into a round in play.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "GameTestSupport.h"
#include "Resolution.h"
#include "RoundRules.h"
#include "StateLoop.h"

struct SizeAndLang {
    int width, height;
    const char* lang;
};

inline std::string CaseName(const SizeAndLang& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" + c.lang;
}

inline void PrintTo(const SizeAndLang& c, std::ostream* out) { *out << CaseName(c); }

// The name a case gets in the suite's test names.
inline std::string ParamName(const testing::TestParamInfo<SizeAndLang>& info) { return CaseName(info.param); }

// Every size the options page offers, in both languages.
inline const SizeAndLang kEverySizeBothLanguages[] = {
    {640, 480, "en"}, {800, 600, "en"}, {1024, 768, "en"}, {1280, 1024, "en"},
    {640, 480, "fr"}, {800, 600, "fr"}, {1024, 768, "fr"}, {1280, 1024, "fr"},
};

class SizedGame : public GameToStart, public testing::WithParamInterface<SizeAndLang> {
protected:
    // The game started windowed at the case's size, which it keeps.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GameToStart::SetUp());
        const SizeAndLang& c = GetParam();
        WriteText("config.ini", "[Game]\nLang=" + std::string(c.lang) + "\nWidth=" + std::to_string(c.width) +
                                    "\nHeight=" + std::to_string(c.height) + "\n");
        WriteOtherFiles();
        ASSERT_EQ(InitGame(1), 1);
        ASSERT_EQ(game.settings.width, c.width);
        ASSERT_EQ(game.settings.height, c.height);
    }
    // What else a suite's game reads as it starts, written beside config.ini.
    virtual void WriteOtherFiles() {}

    // The frames a case keeps go to <shotsFolder> in its own folder
    // (owntemp::KeptFolder: kept when the case fails).
    void KeepFramesIn(const char* shotsFolder) { shots = owntemp::KeptFolder(shotsFolder); }
    // The frame on the screen kept as <name>_<case>_0000.png and read back.
    Picture Frame(const std::string& name) {
        const std::string prefix = shots + name + "_" + CaseName(GetParam()) + "_";
        std::filesystem::remove(prefix + "0000.png");
        game.engine.SaveScreenshot(prefix.c_str());
        Picture picture;
        EXPECT_TRUE(picture.Load(prefix + "0000.png")) << prefix;
        return picture;
    }

    std::string shots;
};

// A sized game whose cases open the pages drawn over the menus, which a
// later case in the same process starts afresh: closed, and none shown.
class SizedGameWithPages : public SizedGame {
protected:
    void TearDown() override {
        ClosePageFonts();
        game.slotPage = 0;
        game.helpShown = 0;
        SizedGame::TearDown();
    }
};

// One pass of the game's loop: the state's update, and its drawing when the
// update asks for one. True when it drew.
inline bool PassOfTheLoop() {
    const int state = static_cast<int>(game.round.state);
    if (StateTable[state].update() == 0) return false;
    StateTable[state].render();
    return true;
}

// From the main page, One player, then Space on the start screen: a round in
// play.
inline void EnterRoundInPlay() {
    PassOfTheLoop();
    game.menu->storedEvents.emplace_back("BUTTON_ONE_PLAYER", EVENT_STATE_PRESSED, 0);
    PassOfTheLoop();
    ASSERT_EQ(game.round.state, GameState::StartRound);
    PushKey(SDL_KEYDOWN, SDLK_SPACE, ' ');
    PushKey(SDL_KEYUP, SDLK_SPACE, ' ');
    for (int i = 0; i < 10 && game.round.state != GameState::Game; ++i) PassOfTheLoop();
    ASSERT_EQ(game.round.state, GameState::Game);
}

inline void PrintTo(const ScreenSize& c, std::ostream* out) { *out << c.width << "x" << c.height; }

// The name a screen-size case gets in the suite's test names.
inline std::string SizeName(const testing::TestParamInfo<ScreenSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

// The smallest usual size and the X server's own.
inline const ScreenSize kTwoScreenSizes[] = {{800, 600}, {1280, 1024}};

// The game started windowed at the case's screen size, in its own language.
class GameAtScreenSize : public GameToStart, public testing::WithParamInterface<ScreenSize> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GameToStart::SetUp());
        const ScreenSize size = GetParam();
        WriteText("config.ini",
                  "[Game]\nWidth=" + std::to_string(size.width) + "\nHeight=" + std::to_string(size.height) + "\n");
        ASSERT_EQ(InitGame(1), 1);
        ASSERT_EQ(game.settings.width, size.width);
    }
    static void Pass() { PassOfTheLoop(); }
    // Passes until the condition holds, up to the case's deadline (the X
    // server's events reach the game's queue when they will).
    template <class Condition> static bool PassUntil(Condition condition) {
        return owntemp::WaitUntil(
            [&] {
                if (condition()) return true;
                Pass();
                return false;
            },
            std::chrono::milliseconds(2));
    }
};
