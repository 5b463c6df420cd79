// A game started from a copy of the run folder at one of the sizes the
// options offer and in one of its languages, for the suites that check what
// the game draws at each: config.ini names the case's size and language.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "GameTestSupport.h"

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

    // The frames a case keeps go to test-output/<shotsFolder>.
    void KeepFramesIn(const char* shotsFolder) {
        shots = std::string(KESTRANE_TEST_OUTPUT_DIR) + "/" + shotsFolder + "/";
        std::filesystem::create_directories(shots);
    }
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

// A sized game whose cases open the pages drawn over the menus. The
// shut-down leaves the pages' fonts to the pages' Back buttons; a later case
// in the same process starts them afresh.
class SizedGameWithPages : public SizedGame {
protected:
    void TearDown() override {
        ClosePageFonts();
        game.slotPage = 0;
        game.helpShown = 0;
        SizedGame::TearDown();
    }
};
