// A menu scene built by a script snippet and drawn by the menu renderer on
// the OpenGL layer: the camera on +z looking down -z shows a textured plate
// the right way round (its picture's left half on the left of the screen)
// and hides what a nearer plate covers.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine3D.h"
#include "GraphicBase.h"
#include "MenuManager3D.h"
#include "MenuTestSupport.h"
#include "SharingScene.h"
#include "PngImage.h"
#include "ScriptTesting.h"

namespace {

using menutest::RunSharingScene;
using menutest::WriteHalves;
using menutest::WritePlate;

const int kWidth = 320;
const int kHeight = 240;

class MenuSceneGlTest : public ::testing::Test {
protected:
    std::string plate = menutest::PrivateFile("plate") + ".3ds";
    std::string halves = menutest::PrivateFile("halves") + ".png";
    std::string green = menutest::PrivateFile("green") + ".png";

    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(engine.InitVideoWindowed(kWidth, kHeight, 3));
        engine.SetFullViewport();
        ASSERT_TRUE(WritePlate(plate));
        WriteHalves(halves, 255, 0);
        WriteHalves(green, 0, 255);
        menu = new MenuManager3D;
        menu->Start(&engine);
    }
    void TearDown() override {
        delete menu;
        engine.FreeVideo();
        SDL_Quit();
        for (const std::string& f : {plate, halves, green}) std::remove(f.c_str());
    }

    PngImage Shoot() {
        PngImage image{};
        for (int frame = 0; frame < 2; ++frame) {
            menu->Update(0.02f);
            if (!engine.BeginFrame()) continue;
            engine.Clear();
            menu->Render();
            if (frame == 1) {
                const std::string prefix = menutest::PrivateFile("menushot");
                engine.SaveScreenshot(prefix.c_str());
                engine.EndFrame();
                const std::string file = prefix + "0000.png";
                LoadPng(file.c_str(), &image, kPngAlphaOpaque);
                std::remove(file.c_str());
            } else {
                engine.EndFrame();
            }
            engine.device->Present(nullptr, nullptr, nullptr, nullptr);
        }
        return image;
    }

    Engine3D engine;
    MenuManager3D* menu = nullptr;
};

const unsigned char* At(const PngImage& image, int x, int y) { return image.pixels + (y * image.width + x) * 4; }

TEST_F(MenuSceneGlTest, ThePictureReadsLeftToRightAndTheNearerPlateCovers) {
    RunMenuScriptText(menu,
                      "createCamera('CAMERA', 1, 3000, 0, 60)\n"
                      "setPosition(0, 0, 520)\n"
                      "createGraphic('BACK')\n"
                      "loadMesh('" +
                          plate +
                          "')\n"
                          "setTexture('" +
                          halves +
                          "')\n"
                          "createGraphic('FRONT')\n"
                          "loadMesh('" +
                          plate +
                          "')\n"
                          "setTexture('" +
                          green +
                          "')\n"
                          "setPosition(0, -40, 50)\n",
                      "scene");
    PngImage image = Shoot();
    ASSERT_NE(image.pixels, nullptr);
    // About 600 units fill the screen's height and its width (the aspect
    // is a whole number, 1): 20 pixels from the centre lie inside both plates.
    const int cx = kWidth / 2;
    const int cy = kHeight / 2;
    struct Probe {
        int dx, dy;
        bool red, green, blue;
    } probes[] = {
        {-20, -12, true, false, false},  // the back plate alone: red left,
        {20, -12, false, false, true},   // blue right
        {-20, 8, false, true, false},    // the front plate over it: green left,
        {20, 8, false, false, true},     // blue right
    };
    for (const Probe& p : probes) {
        const unsigned char* c = At(image, cx + p.dx, cy + p.dy);
        EXPECT_EQ(c[0] > 150, p.red) << p.dx << "," << p.dy;
        EXPECT_EQ(c[1] > 150, p.green) << p.dx << "," << p.dy;
        EXPECT_EQ(c[2] > 150, p.blue) << p.dx << "," << p.dy;
    }
    std::free(image.pixels);
}

// The plate of WritePlate with faces of no area after its own, 65,535 faces
// in all: the most a 3DS mesh holds, at the cost of little more than its
// vertices.
bool WriteHeavyPlate(const std::string& path) {
    const std::vector<menutest::ModelPoint> points = {
        {-100, 0, -50, 0, 0}, {100, 0, -50, 1, 0}, {100, 0, 50, 1, 1}, {-100, 0, 50, 0, 1}};
    std::vector<int> faces = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    faces.resize(65535 * 3, 0);
    return menutest::WriteModel(path, "PLATE", points, faces);
}

// Eight such models fill a frame's triangles; a ninth, made last, is left
// out of the frame (it shows nothing and takes no pointer) until one of the
// first eight is hidden, and the line saying so comes once.
TEST_F(MenuSceneGlTest, AFrameDrawsTheModelsMadeFirstUpToItsBound) {
    const std::string heavy = menutest::PrivateFile("heavy") + ".3ds";
    ASSERT_TRUE(WriteHeavyPlate(heavy));
    std::string script = "createCamera('CAMERA', 1, 3000, 0, 60)\nsetPosition(0, 0, 520)\n";
    for (int i = 1; i <= 8; ++i)
        script += "createGraphic('FIRST" + std::to_string(i) + "')\nloadMesh('" + heavy + "')\nsetPosition(" +
                  std::to_string(i * 30 - 135) + ", 250, 0)\n";
    script += "createButton('LAST')\nloadMesh('" + heavy + "')\nsetTexture('" + halves + "', 'ID_BUTTON_NORMAL')\n";
    RunMenuScriptText(menu, script, "scene");
    std::remove(heavy.c_str());
    Object* last = menu->FindObjectByName("LAST");
    ASSERT_NE(last, nullptr);

    testing::internal::CaptureStderr();
    PngImage image = Shoot();
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_LT(At(image, kWidth / 2 - 20, kHeight / 2)[0], 60) << "the ninth model is drawn";
    std::free(image.pixels);
    EXPECT_FALSE(last->HitTest(kWidth / 2 - 20, kHeight / 2));
    EXPECT_EQ(menu->modelsLeftOut, 1);

    menu->FindObjectByName("FIRST3")->flags &= ~ObjectFlag::VISIBLE;
    image = Shoot();
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_GT(At(image, kWidth / 2 - 20, kHeight / 2)[0], 150) << "the ninth model is not drawn";
    std::free(image.pixels);
    EXPECT_TRUE(last->HitTest(kWidth / 2 - 20, kHeight / 2));
    EXPECT_EQ(menu->modelsLeftOut, 0);

    menu->FindObjectByName("FIRST3")->flags |= ObjectFlag::VISIBLE;
    image = Shoot();
    std::free(image.pixels);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(menutest::kFrameBoundLine) + "1 left out, 0 drawn in part\n");
}

// The model bound stands at 512 models exactly: 512 small plates are all
// drawn, and of 513 the last made is left out (a bound off by one either
// way fails one row).
TEST_F(MenuSceneGlTest, AFrameDrawsFiveHundredAndTwelveModelsAndNoMore) {
    struct Row {
        int models;
        int leftOut;
    } rows[] = {{512, 0}, {513, 1}};
    for (const Row& row : rows) {
        std::string script = "createCamera('CAMERA', 1, 3000, 0, 60)\nsetPosition(0, 0, 520)\n";
        for (int i = 1; i <= row.models; ++i)
            script +=
                "createGraphic('P" + std::to_string(i) + "')\nloadMesh('" + plate + "')\nsetScale(0.05, 0.05, 0.05)\n";
        RunMenuScriptText(menu, script, "scene");
        testing::internal::CaptureStderr();
        PngImage image = Shoot();
        std::free(image.pixels);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(menu->modelsLeftOut, row.leftOut) << row.models << " models";
        EXPECT_EQ(menu->modelsDrawnInPart, 0) << row.models << " models";
        menu->Clear();
    }
}

// Each of these faces fills the whole window, 76,800 pixels, and costs the
// rasteriser 77,165 pixels' worth with its triangle and tiles (47, half of
// 20 tiles and 44 for each of 7 edge tiles), so two models of 400 of them
// ask the frame for about 800 windows' worth where it has 20,971,520 (about
// 270 windows): neither is left out, each draws the first faces of its
// share, shows and takes the pointer; the small plate and the 60 faces of
// SOME behind them, each below its share, are drawn whole, and what they
// leave of the bound goes to the two (105 faces each: 135 with none of it
// handed on). A bound that counted triangles only would draw all 800 faces;
// one that left the second model out would lose its button. The frame read
// back shows the second model's faces; MenuFrameBound holds the same counts
// without a display.
TEST_F(MenuSceneGlTest, ModelsPastTheFramesPixelsShareThem) {
    ASSERT_NO_FATAL_FAILURE(RunSharingScene(menu, plate, green, halves));
    testing::internal::CaptureStderr();
    PngImage image = Shoot();
    ASSERT_NE(image.pixels, nullptr);
    // The nearer model's faces cover the other's: its picture's red half
    // shows where the first model's would be green.
    EXPECT_GT(At(image, kWidth / 4, kHeight / 2)[0], 150) << "the second model is not drawn";
    std::free(image.pixels);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(menutest::kFrameBoundLine) + "0 left out, 2 drawn in part\n");
    menutest::ExpectTheSharingScenesShares(menu, kWidth, kHeight);
}

// Every widget that takes the pointer ends the start when its model is
// missing, a text box as well as a button; a decoration does not.
TEST_F(MenuSceneGlTest, AWidgetWithoutItsModelIsFoundWhateverItsKind) {
    struct Row {
        const char* create;
        bool found;
    } rows[] = {{"createButton", true},
                {"createSwitch", true},
                {"createOption", true},
                {"createText", true},
                {"createGraphic", false}};
    for (const Row& row : rows) {
        testing::internal::CaptureStderr();
        RunMenuScriptText(menu,
                          "createCamera('CAMERA', 1, 3000, 0, 60)\ncreateGraphic('PLATE')\nloadMesh('" + plate +
                              "')\n" + row.create + "('WIDGET')\nloadMesh('missing.3ds')\n",
                          "scene");
        testing::internal::GetCapturedStderr();
        const Object* found = menu->FindWidgetWithoutModel();
        EXPECT_EQ(found != nullptr, row.found) << row.create;
        if (found) {
            EXPECT_STREQ(found->name, "WIDGET") << row.create;
        }
        menu->Clear();
    }
}

}  // namespace
