// The run folder's menu script drawn by the menus on an 800 x 600 window,
// as the game starts them: the main page's buttons show their plate and
// their caption where the script places them, and the pointer takes a
// button anywhere over its plate and nowhere beside it.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Engine3D.h"
#include "Game.h"
#include "GameInit.h"
#include "MenuManager3D.h"
#include "Object.h"
#include "RunFolderCopy.h"
#include "PngImage.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;

// The script's camera: on +z at 520 looking down -z, a 60-degree field of
// view, an aspect of 1 (the whole-number quotient of 800 / 600).
constexpr float kEyeZ = 520.0f;
const float kFocal = 1.0f / std::tan(30.0f * 3.1415927f / 180.0f);

// Where a point of the menus' world lands on the screen, in pixels.
void ToScreen(float x, float y, float z, float* sx, float* sy) {
    const float depth = kEyeZ - z;
    *sx = kWidth / 2.0f * (1.0f + x * kFocal / depth);
    *sy = kHeight / 2.0f * (1.0f - y * kFocal / depth);
}

// A button's plate in the script's units; its front lies at the page's depth.
constexpr float kButtonW = 224.0f, kButtonH = 48.0f;

class RunFolderMenu : public testing::Test {
protected:
    void SetUp() override {
        owntemp::EnterRunFolderCopy();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(engine.InitVideoWindowed(kWidth, kHeight, 3));
        // The view the game sets up before it starts the menus.
        ViewSetup(TextureOptionsValue::ClampOff, false);
        menu = new MenuManager3D;
        menu->Start(&engine);
        menu->Load("./data/scriptdemo.lub", "./data/textmenu_en.txt");
        // The main page fades in over its first 0.3 seconds.
        for (int i = 0; i < 20; ++i) menu->Update(0.05f);
    }

    void TearDown() override {
        delete menu;
        engine.FreeVideo();
        SDL_Quit();
    }

    // One frame of the menus, read back from a screenshot.
    PngImage Shoot(const std::string& name) {
        PngImage image{};
        for (int frame = 0; frame < 2; ++frame) {
            menu->Update(0.02f);
            if (!engine.BeginFrame()) continue;
            engine.Clear();
            menu->Render();
            if (frame == 1) {
                // The screenshot takes the first free number: the frame of an
                // earlier run is removed first, and this one is kept to look at.
                const std::string prefix = owntemp::KeptFolder("menu") + name;
                std::remove((prefix + "0000.png").c_str());
                engine.SaveScreenshot(prefix.c_str());
                engine.EndFrame();
                LoadPng((prefix + "0000.png").c_str(), &image, kPngAlphaOpaque);
            } else {
                engine.EndFrame();
            }
            engine.device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        return image;
    }

    // The game's own engine, which the game's view set-up works on.
    Engine3D& engine = game.engine;
    MenuManager3D* menu = nullptr;
};

struct Pixel {
    int r, g, b;
};

Pixel At(const PngImage& image, float x, float y) {
    const unsigned char* p = image.pixels + (static_cast<int>(y) * image.width + static_cast<int>(x)) * 4;
    return {p[0], p[1], p[2]};
}

bool Gold(const Pixel& p) { return p.r > 90 && p.r > p.b + 40 && p.g > p.b; }
bool Felt(const Pixel& p) { return p.g > 40 && p.g > p.r + 20 && p.g > p.b; }

// The main page's buttons, their centres as the script places them.
const float kMainButtonsY[] = {90.0f, 30.0f, -30.0f, -90.0f, -150.0f};

TEST_F(RunFolderMenu, TheMainPageShowsItsButtonsWithTheirCaptions) {
    PngImage image = Shoot("menu_main");
    ASSERT_NE(image.pixels, nullptr);
    ASSERT_EQ(image.width, kWidth);
    for (float y : kMainButtonsY) {
        float left, top, right, bottom, cx, cy;
        ToScreen(-kButtonW / 2, y + kButtonH / 2, 0.0f, &left, &top);
        ToScreen(kButtonW / 2, y - kButtonH / 2, 0.0f, &right, &bottom);
        ToScreen(0.0f, y, 0.0f, &cx, &cy);
        // A sensible size on 800 x 600: about a third of the width, a
        // twelfth of the height.
        EXPECT_GT(right - left, 200.0f);
        EXPECT_LT(right - left, 320.0f);
        EXPECT_GT(bottom - top, 36.0f);
        EXPECT_LT(bottom - top, 64.0f);
        // The plate, the right way up and the right size: its gold frame
        // along the top and the sides, felt inside.
        const float unit = (bottom - top) / kButtonH;
        EXPECT_TRUE(Gold(At(image, cx, top + 3 * unit))) << y;
        EXPECT_TRUE(Gold(At(image, left + 4 * unit, cy))) << y;
        EXPECT_TRUE(Gold(At(image, right - 4 * unit, cy))) << y;
        EXPECT_TRUE(Felt(At(image, left + 20 * unit, cy))) << y;
        // Its rounded corner is clear: the panel behind shows, not black.
        EXPECT_TRUE(Felt(At(image, left + 1, top + 1))) << y;
        // The caption: pale letters across the middle of the plate.
        int pale = 0;
        for (float x = cx - 60 * unit; x < cx + 60 * unit; x += 1.0f) {
            const Pixel p = At(image, x, cy);
            pale += p.r > 200 && p.g > 180 && p.b > 120;
        }
        EXPECT_GT(pale, 6) << y;
    }
    std::free(image.pixels);
}

TEST_F(RunFolderMenu, TheButtonTakesThePointerOverItsWholePlate) {
    // The menus pick through the camera the frame set up.
    PngImage image = Shoot("menu_pick");
    std::free(image.pixels);
    Object* button = menu->FindObjectByName("BUTTON_OPTION");
    ASSERT_NE(button, nullptr);
    const float y = 30.0f, w = kButtonW / 2, h = kButtonH / 2;
    auto stateAt = [&](float ux, float uy) {
        float sx, sy;
        ToScreen(ux, uy, 0.0f, &sx, &sy);
        menu->MouseMove(static_cast<int>(sx), static_cast<int>(sy));
        menu->Update(0.02f);
        return button->state;
    };
    // Beside the plate, clear of the others (and of its growth under the
    // pointer), first: the button stays as it is.
    const float beside[][2] = {{-w - 14, y}, {w + 14, y}, {0, y + h + 5}, {0, y - h - 5}};
    for (const auto& p : beside) EXPECT_EQ(stateAt(p[0], p[1]), ObjectState::NORMAL) << p[0] << "," << p[1];
    // Anywhere on it, its clear rounded corners included.
    const float on[][2] = {{-w + 2, y + h - 2}, {w - 2, y + h - 2}, {w - 2, y - h + 2}, {-w + 2, y - h + 2}, {0, y}};
    for (const auto& p : on) EXPECT_EQ(stateAt(p[0], p[1]), ObjectState::OVER) << p[0] << "," << p[1];

    // A press at its corner opens the options page in place of the main one.
    float sx, sy;
    ToScreen(w - 2, y - h + 2, 0.0f, &sx, &sy);
    menu->MouseDown(static_cast<int>(sx), static_cast<int>(sy), 0);
    menu->Update(0.02f);
    menu->MouseUp(static_cast<int>(sx), static_cast<int>(sy), 0);
    menu->Update(0.02f);
    menu->Update(0.02f);
    EXPECT_FALSE(menu->FindObjectByName("MENUMAIN")->IsVisible());
    EXPECT_TRUE(menu->FindObjectByName("MENUOPTION")->IsVisible());
}

}  // namespace
