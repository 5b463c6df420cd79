// A string rendered into a font's atlas, uploaded and drawn as 2D sprites
// with its drop shadow, read back through the engine's screenshot.
#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Engine3D.h"
#include "Font.h"
#include "FontAtlas.h"
#include "MenuTestSupport.h"
#include "PngImage.h"

namespace {

// Draws text through a real SDL video window and judges it by the pixels of a saved screenshot. A
// test renders its string first, uploads the atlas next and only then calls Shoot, which draws one
// frame and loads it back from a PNG file. Pixels are then sorted by colour and by the box they
// lie in.
const int kWidth = 320;
const int kHeight = 240;

class FontGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(engine.InitVideoWindowed(kWidth, kHeight, 3));
        engine.SetFullViewport();
        ASSERT_EQ(font.Init(&engine), 1);
        ASSERT_EQ(font.Open(menutest::FixtureFont(), 28), 1);
    }
    // Runs even when an assertion stopped SetUp halfway. The font goes before the engine it was
    // set up with, and SDL last.
    void TearDown() override {
        font.Close();
        Font::QuitTtf();
        engine.FreeVideo();
        SDL_Quit();
    }

    // Draws the frame, saves it and returns its pixels (RGBA, top row first).
    PngImage Shoot(TextId id, int x, int y) {
        PngImage image{};
        if (!engine.BeginFrame()) return image;
        engine.Clear();
        font.DrawText(id, x, y, 0, 0, 0, 0);
        const std::string prefix = menutest::PrivateFile("fontshot");
        engine.SaveScreenshot(prefix.c_str());
        engine.EndFrame();
        engine.device->Present(nullptr, nullptr, nullptr, nullptr);
        const std::string file = prefix + "0000.png";
        LoadPng(file.c_str(), &image, kPngAlphaOpaque);
        std::remove(file.c_str());
        return image;
    }

    Engine3D engine;
    Font font;
};

TEST_F(FontGlTest, StringAndShadowLandInTheirBoxesInTheirColours) {
    font.colour1[0] = 1.0f;
    font.colour1[1] = 0.5f;
    font.colour1[2] = 0.0f;
    font.shadowColour[0] = 0.0f;
    font.shadowColour[1] = 0.0f;
    font.shadowColour[2] = 1.0f;
    font.shadowDx = 4;
    font.shadowDy = 4;
    const TextId id = font.RenderUtf8("HEH", -1);
    ASSERT_NE(id, -1);
    font.UploadTexture(-1);
    const AtlasEntry* e = font.pages[0]->FindEntry(id);
    ASSERT_NE(e, nullptr);

    const int x0 = 40;
    const int y0 = 60;
    PngImage image = Shoot(id, x0, y0);
    ASSERT_NE(image.pixels, nullptr);
    ASSERT_EQ(image.width, kWidth);

    int text = 0;
    int shadow = 0;
    int stray = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = image.pixels + (y * kWidth + x) * 4;
            const bool lit = p[0] > 40 || p[1] > 40 || p[2] > 40;
            // Each box has one pixel to spare on every side. The shadow's is the text's moved by
            // 4, hence 4 - 1 = 3 at the near edge and 4 + 1 = 5 at the far one. The boxes overlap,
            // so colour tells text (255, about 128, 0) from shadow (0, 0, 255); blended edge
            // pixels may count as neither, yet are not stray.
            const bool inText = x >= x0 - 1 && x <= x0 + e->w + 1 && y >= y0 - 1 && y <= y0 + e->h + 1;
            const bool inShadow = x >= x0 + 3 && x <= x0 + e->w + 5 && y >= y0 + 3 && y <= y0 + e->h + 5;
            if (!lit) continue;
            if (!inText && !inShadow) ++stray;
            if (inText && p[0] > 200 && p[1] > 90 && p[1] < 170 && p[2] < 60) ++text;
            if (inShadow && p[2] > 200 && p[0] < 60 && p[1] < 60) ++shadow;
        }
    }
    std::free(image.pixels);
    EXPECT_GT(text, 50);
    EXPECT_GT(shadow, 10);
    EXPECT_EQ(stray, 0);
}

TEST_F(FontGlTest, AnIdTheFontDoesNotHoldDrawsNothing) {
    const TextId id = font.RenderUtf8("X", -1);
    font.UploadTexture(-1);
    // The font holds a single string, so no entry has an id 100 higher.
    PngImage image = Shoot(id + 100, 10, 10);
    ASSERT_NE(image.pixels, nullptr);
    int lit = 0;
    for (int i = 0; i < kWidth * kHeight; ++i) lit += image.pixels[i * 4] > 40;
    std::free(image.pixels);
    EXPECT_EQ(lit, 0);
}

}  // namespace
