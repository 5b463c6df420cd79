// Start-up from a copy of the generated run folder, in a window: the steps'
// log lines in order, the settings written for a first run, the tiles, the
// background's lights, and the failures of the scenes.
#include <algorithm>

#include "Game.h"
#include "GameInit.h"
#include "GameTestSupport.h"
#include "MenuState.h"

namespace {

class InitFromRunFolder : public GameToStart {
protected:
    // Whether the log holds these lines in this order (others may lie between).
    static bool LogHoldsInOrder(const std::vector<std::string>& wanted) {
        const std::vector<std::string> log = ReadLines("game.log");
        auto at = log.begin();
        for (const std::string& line : wanted) {
            at = std::find(at, log.end(), line);
            if (at == log.end()) return false;
            ++at;
        }
        return true;
    }
};

TEST_F(InitFromRunFolder, AFirstRunWritesTheDefaultsAndReachesTheMenus) {
    ASSERT_EQ(InitGame(1), 1);
    EXPECT_TRUE(LogHoldsInOrder(
        {"* GAME : Init :",     "- Load Texts :",         "- InitVideo :",      "- InitVideo : Ok",
         "- Load Small Font :", "- Load Mouse Texture :", "- InitBoard :",      "- Load Background Objet :",
         "- Init Menus :",      "- Load Menu:",           "- Init Menu texts:", "- Set Menu Options :",
         "Get Option :",        "Set Option :",           "Get Option :",       "Set Option :",
         "Get Option :",        "Set Option :",           "Get Option :",       "Set Option :",
         "Get Option :",        "set Option :",           "- Load Big Font :",  "- Render Text :",
         "- Init Sound :",      "- Create Dominos :",     "* Game : End Init"}));
    EXPECT_EQ(ReadLines("game.log").front(), "* GAME : Init :");

    const std::string config = ReadFile("config.ini");
    for (const char* entry : {"Width=800", "Height=600", "Shadow=1", "Reflect=1", "Music=1", "Sound=1"})
        EXPECT_NE(config.find(entry), std::string::npos) << entry;
    EXPECT_TRUE(std::filesystem::exists("playersname.txt"));
    EXPECT_EQ(game.engine.width, 800);
    EXPECT_EQ(game.round.state, GameState::Menu);
    EXPECT_EQ(game.quit, 0);
    ASSERT_NE(game.menu, nullptr);
    EXPECT_NE(game.pointerTexture, -1);

    // The 28 tiles in set order, all in the boneyard in the same order.
    ASSERT_EQ(game.round.dominoes.size(), 28u);
    ASSERT_EQ(game.round.boneyard.size(), 28u);
    auto pile = game.round.boneyard.begin();
    int index = 0;
    for (int a = 0; a <= 6; ++a)
        for (int b = a; b <= 6; ++b, ++index, ++pile) {
            EXPECT_EQ(game.round.dominoes[index].a, a);
            EXPECT_EQ(game.round.dominoes[index].b, b);
            EXPECT_EQ(*pile, &game.round.dominoes[index]);
            EXPECT_EQ((*pile)->state, DominoState::Boneyard);
        }

    // Every light of the background is an enabled point light; the last
    // one is the board's shadow light.
    const auto& lights = game.background.lights;
    ASSERT_FALSE(lights.empty());
    for (size_t i = 0; i < lights.size(); ++i) {
        EXPECT_EQ(game.engine.lights[i].enabled, 1);
        EXPECT_FLOAT_EQ(game.engine.lights[i].position.x, lights[i]->position.x);
    }
    EXPECT_FLOAT_EQ(game.round.board.lightVector[1], lights.back()->position.y);
    EXPECT_FLOAT_EQ(game.round.board.lightVector[3], 1.0f);
    EXPECT_FLOAT_EQ(game.engine.focal, 800.0f);
    EXPECT_FLOAT_EQ(game.engine.farPlane, 400.0f);
}

TEST_F(InitFromRunFolder, TheShutDownAfterARunLogsItsTenLinesAndLeavesNoDevice) {
    ASSERT_EQ(InitGame(1), 1);
    FreeGame();
    const std::vector<std::string> log = ReadLines("game.log");
    ASSERT_GE(log.size(), 10u);
    const std::vector<std::string> tail(log.end() - 10, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "- Free Game:", "- Destroy Sound Manager:", "- Destroy Board:", "- Destroy dominos:",
                        "- Destroy Background:", "- Destroy Table:", "- Destroy fonts:", "- Destroy Menu:",
                        "- Destroy Video:", "- Free Game : end"}));
    EXPECT_EQ(game.engine.device, nullptr);
    EXPECT_EQ(game.menu, nullptr);
    EXPECT_TRUE(game.round.boneyard.empty());
    EXPECT_TRUE(game.background.models.empty());
}

TEST_F(InitFromRunFolder, ABackgroundWithoutALightFails) {
    // The table holds no light: as the background it has none to offer.
    std::filesystem::copy_file("data/gfx/3d/table.3ds", "data/gfx/3d/background.3ds",
                               std::filesystem::copy_options::overwrite_existing);
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitGame(1), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Light source not found in background.3ds !\n"), std::string::npos);
    EXPECT_EQ(game.menu, nullptr);
}

TEST_F(InitFromRunFolder, AMissingTableFailsAfterTheLightsAreSet) {
    std::filesystem::remove("data/gfx/3d/table.3ds");
    EXPECT_EQ(InitGame(1), 0);
    EXPECT_EQ(game.engine.lights[0].enabled, 1);
    EXPECT_EQ(game.menu, nullptr);
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_EQ(std::find(log.begin(), log.end(), "- Init Menus :"), log.end());
}

TEST_F(InitFromRunFolder, AMissingPointerFailsWithBothMessages) {
    std::filesystem::remove("data/gfx/2d/pointeur.png");
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitGame(1), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    const size_t loader = errors.find("Texture not found : data/gfx/2d/pointeur.png\n");
    const size_t own = errors.find("Impossible de lire data/gfx/2d/pointeur.png\n");
    ASSERT_NE(loader, std::string::npos);
    ASSERT_NE(own, std::string::npos);
    EXPECT_LT(loader, own);
}

struct WidthCase {
    int width;
    int height;
    int resolutionLines;  // "Get Option :" lines after the four switches'
    const char* setLine;  // the second line of the size switch, if any
};

// A failing case names its size, not its bytes.
void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.width << "x" << c.height; }

class InitAtWidth : public InitFromRunFolder, public testing::WithParamInterface<WidthCase> {};

TEST_P(InitAtWidth, TheSizeSwitchIsLoggedForTheFourListedWidthsOnly) {
    const WidthCase& c = GetParam();
    // Only the width is given: the other settings take their defaults and the
    // file is not written again.
    const std::string config =
        "[Game]\nWidth=" + std::to_string(c.width) + "\nHeight=" + std::to_string(c.height) + "\n";
    WriteText("config.ini", config);
    WriteText("playersname.txt", std::string("\xFF\xFE", 2) + std::string("A\0n\0n\0\r\0\n\0B\0o\0b\0\r\0\n\0", 18));
    ASSERT_EQ(InitGame(1), 1);
    EXPECT_EQ(ReadFile("config.ini"), config);
    EXPECT_EQ(game.settings.shadow, 1);
    EXPECT_EQ(game.settings.soundOn, 1);
    const std::vector<std::string> log = ReadLines("game.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), "Get Option :"), 4 + c.resolutionLines);
    if (c.setLine != nullptr) {
        const auto last = std::find(log.rbegin(), log.rend(), "Get Option :");
        ASSERT_NE(last, log.rend());
        EXPECT_EQ(*(last - 1), c.setLine);
    }
    // Fonts scale with the width.
    EXPECT_EQ(game.smallFont.pointSize, c.width * 24 / 800);
}

INSTANTIATE_TEST_SUITE_P(Widths, InitAtWidth,
                         testing::Values(WidthCase{800, 600, 1, "set Option :"},
                                         WidthCase{1280, 1024, 1, "Set Option :"}, WidthCase{1152, 864, 0, nullptr},
                                         WidthCase{640, 480, 1, "Set Option :"}));

}  // namespace
