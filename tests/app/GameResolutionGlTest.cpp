// The size change of the options menu: everything that depends on the
// screen is torn down and built again in a full-screen mode.
#include <D3D9Testing.h>

#include <algorithm>

#include "AppTesting.h"
#include "Game.h"
#include "GameInit.h"
#include "GameTestSupport.h"
#include "Resolution.h"
#include "StateLoop.h"
#include "Widgets.h"

namespace {

// A screen that takes any size, so that the change sets the size asked for.
SDL_Rect** AnySize(SDL_PixelFormat*, Uint32) { return reinterpret_cast<SDL_Rect**>(-1); }

class ResolutionChange : public StartedGame {
protected:
    void SetUp() override {
        D3D9SetModeListForTesting(AnySize);
        StartedGame::SetUp();
    }
    void TearDown() override {
        StartedGame::TearDown();
        D3D9SetModeListForTesting(nullptr);
    }
    static std::vector<std::string> LogFrom(const std::string& first) {
        const std::vector<std::string> log = ReadLines("game.log");
        const auto at = std::find(log.begin(), log.end(), first);
        return std::vector<std::string>(at, log.end());
    }
};

TEST_F(ResolutionChange, RebuildsEverythingForTheNewSize) {
    const int tiles = static_cast<int>(game.round.boneyard.size());
    ASSERT_EQ(ChangeResolution(1024, 768), 1);
    EXPECT_EQ(game.settings.width, 1024);
    EXPECT_EQ(game.settings.height, 768);
    // The engine runs at the size set (a 0x0 engine passed the focal check).
    EXPECT_EQ(game.engine.width, 1024);
    EXPECT_EQ(game.engine.height, 768);
    EXPECT_FLOAT_EQ(game.engine.focal, 1024.0f);
    ASSERT_NE(game.menu, nullptr);
    EXPECT_NE(game.pointerTexture, -1);
    EXPECT_EQ(game.smallFont.pointSize, 30);
    EXPECT_EQ(game.bigFont.pointSize, 30);
    // The tiles and the state are left alone.
    EXPECT_EQ(static_cast<int>(game.round.boneyard.size()), tiles);
    EXPECT_EQ(game.round.state, GameState::Menu);
    EXPECT_EQ(game.engine.lights[0].enabled, 1);
    const auto* size = dynamic_cast<Option*>(game.menu->FindObjectByName("BUTTONOPTION_RES"));
    if (size != nullptr) {
        EXPECT_EQ(size->GetSelectedIndex(), 2);
    }

    const std::vector<std::string> expected{"- *** Change Resolution :", "- Destroy Board:", "- Destroy Background :",
                                            "- Destroy Table :",         "- Destroy fonts:", "- Destroy Menu :",
                                            "- Free textures : ",        "- Free video:",    "- Init Video :",
                                            "- Load Mouse pointer:",     "- Init Boad:"};
    std::vector<std::string> log = LogFrom("- *** Change Resolution :");
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
    // The board logs its own steps; the rest follows in order.
    auto at = log.begin();
    for (const char* line :
         {"- Init Background:", "- Init Table:", "- Init Menu :", "- Init Fonts :", "- Create Board:"}) {
        at = std::find(at, log.end(), line);
        ASSERT_NE(at, log.end()) << line;
    }
    EXPECT_EQ(log.back(), "- Create Board:");
}

TEST_F(ResolutionChange, ABackgroundWithoutLightsFailsTheChange) {
    std::filesystem::copy_file("data/gfx/3d/table.3ds", "data/gfx/3d/background.3ds",
                               std::filesystem::copy_options::overwrite_existing);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ChangeResolution(1024, 768), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Light source not found in background.3ds !\n"),
              std::string::npos);
    // The size is kept; the menus, torn down before the failing step, are gone.
    EXPECT_EQ(game.settings.width, 1024);
    EXPECT_EQ(game.menu, nullptr);
}

TEST_F(ResolutionChange, TheOptionsBackButtonSavesOnlyAfterAChange) {
    std::filesystem::remove("config.ini");
    game.pendingWidth = 1024;
    game.pendingHeight = 768;
    game.menu->storedEvents.emplace_back("BUTTONOPTION_BACK", EVENT_STATE_PRESSED, 0);
    while (!game.menu->storedEvents.empty()) {
        StateTable[0].update();
        if (game.menu == nullptr) break;
    }
    EXPECT_EQ(game.settings.width, 1024);
    EXPECT_NE(ReadFile("config.ini").find("Width=1024"), std::string::npos);
}

TEST_F(ResolutionChange, AChangeThatCannotBeRebuiltEndsTheGameWithoutSaving) {
    // Without the pointer picture neither the new size nor the old one can
    // be rebuilt: the menus are gone, so the game ends instead of running on
    // without them. The lines named only the picture, twice; one more now
    // says that no size could be set.
    std::filesystem::remove("config.ini");
    std::filesystem::remove("data/gfx/2d/pointeur.png");
    const std::string before = std::to_string(game.settings.width) + "x" + std::to_string(game.settings.height);
    game.pendingWidth = 1024;
    game.pendingHeight = 768;
    game.menu->storedEvents.emplace_back("BUTTONOPTION_BACK", EVENT_STATE_PRESSED, 0);
    testing::internal::CaptureStderr();
    StateTable[0].update();
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string line =
        "The screen size 1024x768 could not be set, nor " + before + " again: the game could set no size and ends\n";
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
    EXPECT_EQ(errors.find(line), errors.rfind(line)) << errors;
    EXPECT_EQ(game.quit, 1);
    // An end the player did not ask for: the exit status says so.
    EXPECT_EQ(GameEndedOnFailure(), 1);
    EXPECT_EQ(game.menu, nullptr);
    EXPECT_FALSE(std::filesystem::exists("config.ini"));
    // The loop ends at once; the shut-down copes with what is left.
    RunGame();
}

}  // namespace
