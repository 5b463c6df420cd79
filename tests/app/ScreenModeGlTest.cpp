// A screen that lists other sizes than the configured one: the full-screen
// start and the options' size change take a mode the screen has (never 0x0),
// and the game runs there as a player sees it: the splash is drawn, the pick
// ray and the menus' hit test answer the pointer, and config.ini holds the
// size that was set. Settings no mode can serve fall back to the default.
#include <D3D9Testing.h>

#include <cmath>

#include "GameTestSupport.h"
#include "Resolution.h"
#include "Splash.h"
#include "StateLoop.h"
#include "Widgets.h"

namespace {

SDL_Rect** OnlyLargeMode(SDL_PixelFormat*, Uint32) {
    static SDL_Rect mode{0, 0, 1280, 1024};
    static SDL_Rect* list[] = {&mode, nullptr};
    return list;
}

SDL_Rect** AnySize(SDL_PixelFormat*, Uint32) { return reinterpret_cast<SDL_Rect**>(-1); }

struct ScreenCase {
    const char* name;
    SDL_Rect** (*listModes)(SDL_PixelFormat*, Uint32);
    int startWidth, startHeight;    // the mode a full-screen start at 800x600 sets
    int changeWidth, changeHeight;  // the mode a change to 1024x768 sets
};

// A failing case names its screen, not its bytes.
void PrintTo(const ScreenCase& c, std::ostream* out) {
    *out << c.name << ": starts at " << c.startWidth << "x" << c.startHeight << ", changes to " << c.changeWidth << "x"
         << c.changeHeight;
}

const ScreenCase kScreens[] = {
    {"OnlyTheScreensOwnSize", OnlyLargeMode, 1280, 1024, 1280, 1024},
    {"AnySize", AnySize, 800, 600, 1024, 768},
};

class FullScreenMode : public GameFolder, public testing::WithParamInterface<ScreenCase> {
protected:
    void SetUp() override {
        EnterFolder(true);
        D3D9SetModeListForTesting(GetParam().listModes);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SetFrameClock(SteadyClock::Get());
        game.showIntro = 0;
        ASSERT_EQ(InitGame(0), 1);
    }
    void TearDown() override {
        FreeGame();
        D3D9SetModeListForTesting(nullptr);
        SetFrameClock(nullptr);
        SDL_Quit();
        GameFolder::TearDown();
    }

    static void Pass() {
        const int state = static_cast<int>(game.round.state);
        if (StateTable[state].update() != 0) StateTable[state].render();
    }

    // Everything a player meets at the size the mode walk set.
    void ExpectPlayableAt(int width, int height, const std::string& tag) {
        Engine3D& engine = game.engine;
        ASSERT_EQ(engine.width, width) << tag;
        ASSERT_EQ(engine.height, height) << tag;
        EXPECT_FLOAT_EQ(engine.focal, static_cast<float>(width)) << tag;
        EXPECT_EQ(game.settings.width, width) << tag;
        EXPECT_EQ(game.settings.height, height) << tag;
        ASSERT_NE(SDL_GetVideoSurface(), nullptr);
        EXPECT_EQ(SDL_GetVideoSurface()->w, width) << tag;
        EXPECT_EQ(SDL_GetVideoSurface()->h, height) << tag;

        // The splash picture fills the screen (two seconds of black on a
        // 0x0 engine).
        {
            TiledImage image;
            image.engine = &engine;
            ASSERT_EQ(image.LoadLogo(), 1);
            LogoLoop(image, 2.0f);
            image.engine = &engine;
            image.Free();
            const std::string shot = tag + "_splash";
            engine.SaveScreenshot(shot.c_str());
            Picture picture;
            ASSERT_TRUE(picture.Load(shot + "0000.png"));
            ASSERT_EQ(picture.width, width);
            EXPECT_GT(picture.CountBright(0, 0, width, height, 60), width * height / 4) << tag;
        }

        // The round's pick ray through the screen's centre runs from the eye
        // to the target the camera looks at.
        {
            const RoundCamera& camera = game.round.camera;
            engine.SetupProjection();
            engine.SetViewMatrix(camera.viewMatrix);
            Vector3 point;
            engine.ScreenToWorldRay(&point, width / 2.0f, height / 2.0f);
            Vector3 ray = point - camera.cameraEye;
            Vector3 look = camera.cameraTarget - camera.cameraEye;
            ray.Normalize();
            look.Normalize();
            EXPECT_GT(Dot(ray, look), 0.999f) << tag;
        }

        // The menus take the pointer over the options button and not beside
        // it. The script's camera sits at z 520 with a 60-degree field of view
        // and a whole-number aspect (1 for these sizes).
        {
            Pass();
            Object* button = game.menu->FindObjectByName("BUTTON_OPTION");
            ASSERT_NE(button, nullptr);
            const float focal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);
            auto stateAt = [&](float x, float y) {
                PushMotion(static_cast<int>(width / 2.0f * (1.0f + x * focal / 520.0f)),
                           static_cast<int>(height / 2.0f * (1.0f - y * focal / 520.0f)));
                Pass();
                return button->state;
            };
            EXPECT_EQ(stateAt(130.0f, 30.0f), ObjectState::NORMAL) << tag;
            EXPECT_EQ(stateAt(0.0f, 30.0f), ObjectState::OVER) << tag;
            EXPECT_EQ(stateAt(0.0f, 200.0f), ObjectState::NORMAL) << tag;
        }
    }

    static void RunStoredEvent(const char* name) {
        game.menu->storedEvents.emplace_back(name, EVENT_STATE_PRESSED, 0);
        for (int i = 0; i < 4 && game.menu != nullptr && !game.menu->storedEvents.empty(); ++i) Pass();
    }
};

TEST_P(FullScreenMode, AFullScreenStartRunsAndSavesTheModeItSet) {
    const ScreenCase& screen = GetParam();
    ExpectPlayableAt(screen.startWidth, screen.startHeight, std::string(screen.name) + "_start");
    // Any save writes the size set, not the one asked for.
    std::filesystem::remove("config.ini");
    RunStoredEvent("BUTTONOPTION_SHADOW");
    const std::string config = ReadFile("config.ini");
    EXPECT_NE(config.find("Width=" + std::to_string(screen.startWidth)), std::string::npos) << config;
    EXPECT_NE(config.find("Height=" + std::to_string(screen.startHeight)), std::string::npos) << config;
}

TEST_P(FullScreenMode, ASizeChangeRunsAndSavesTheModeItSet) {
    const ScreenCase& screen = GetParam();
    std::filesystem::remove("config.ini");
    game.pendingWidth = 1024;
    game.pendingHeight = 768;
    RunStoredEvent("BUTTONOPTION_BACK");
    ASSERT_NE(game.menu, nullptr);
    EXPECT_EQ(game.quit, 0);
    ExpectPlayableAt(screen.changeWidth, screen.changeHeight, std::string(screen.name) + "_change");
    // The engine's step log stays off through size changes and device resets.
    D3D9ForceDeviceLoss(game.engine.device, 1);
    for (int i = 0; i < 4; ++i) Pass();
    EXPECT_FALSE(std::filesystem::exists("lib3d_log.txt"));
    const std::string config = ReadFile("config.ini");
    EXPECT_NE(config.find("Width=" + std::to_string(screen.changeWidth)), std::string::npos) << config;
    EXPECT_NE(config.find("Height=" + std::to_string(screen.changeHeight)), std::string::npos) << config;
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreenMode, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// Sizes that no mode of the screen can serve start the game at the default
// size with one line on the error stream (Width=20000 took gigabytes and
// most of a minute).
class UnservableSize : public GameFolder, public testing::WithParamInterface<const char*> {};

TEST_P(UnservableSize, FallsBackToTheDefaultSizeWithOneLine) {
    EnterFolder(true);
    WriteText("config.ini", std::string("[Game]\r\n") + GetParam() + "\r\n");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SetFrameClock(SteadyClock::Get());
    game.showIntro = 0;
    testing::internal::CaptureStderr();
    const int started = InitGame(1);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(game.engine.width, 800);
    EXPECT_EQ(game.engine.height, 600);
    EXPECT_EQ(game.settings.width, 800);
    EXPECT_EQ(game.settings.height, 600);
    EXPECT_NE(errors.find("No screen mode serves the size"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    FreeGame();
    SetFrameClock(nullptr);
    SDL_Quit();
}

INSTANTIATE_TEST_SUITE_P(Settings, UnservableSize,
                         testing::Values("Width=20000", "Width=0", "Width=-640\r\nHeight=-480", "Height=20000"));

}  // namespace
