// A screenshot of a frame drawn for real: sprites of known colours over a
// cleared screen come back from the PNG file where they were drawn.
#include <SDL/SDL_image.h>

#include <filesystem>
#include <string>

#include "EngineGlHarness.h"

namespace {

RgbPixel PngPixel(SDL_Surface* surface, int x, int y) {
    SDL_LockSurface(surface);
    const int bpp = surface->format->BytesPerPixel;
    const Uint8* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * bpp;
    Uint32 value = 0;
    for (int i = 0; i < bpp; ++i) value |= static_cast<Uint32>(p[i]) << (8 * i);
    SDL_UnlockSurface(surface);
    Uint8 r, g, b;
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    return {r, g, b};
}

using EngineScreenshotGl = EngineGlTest;

TEST_F(EngineScreenshotGl, SpritesComeBackWhereTheyWereDrawn) {
    const std::string folder = "screenshot_gl";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    ASSERT_TRUE(engine.BeginFrame());
    engine.Clear();
    engine.SetState(EngineState::TextureBlend, StateValue::Off);
    engine.SetState(EngineState::Blend, StateValue::Off);
    engine.SetState(EngineState::Lighting, StateValue::Off);
    engine.SetState(EngineState::Depth, StateValue::Off);
    engine.DrawSprite(10, 20, 100, 50, 0, 0, 1, 1, 1, 0, 0);          // red
    engine.DrawSprite(200, 100, 60, 80, 0, 0, 1, 1, 0, 1, 0);         // green
    engine.DrawSpriteAlpha(0, 200, 320, 40, 0, 0, 1, 1, 0, 0, 1, 1);  // blue band
    engine.EndFrame();
    engine.SaveScreenshot((folder + "\\frame").c_str());

    SDL_Surface* png = IMG_Load((folder + "/frame0000.png").c_str());
    ASSERT_NE(png, nullptr) << IMG_GetError();
    EXPECT_EQ(png->w, kWidth);
    EXPECT_EQ(png->h, kHeight);
    const struct {
        int x, y;
        RgbPixel expected;
    } probes[] = {
        {10, 20, {248, 0, 0}}, {109, 69, {248, 0, 0}}, {60, 45, {248, 0, 0}},   {9, 20, {0, 0, 0}},
        {110, 45, {0, 0, 0}},  {60, 70, {0, 0, 0}},    {200, 100, {0, 252, 0}}, {259, 179, {0, 252, 0}},
        {260, 150, {0, 0, 0}}, {5, 200, {0, 0, 248}},  {319, 239, {0, 0, 248}}, {5, 199, {0, 0, 0}},
        {150, 10, {0, 0, 0}},
    };
    for (const auto& probe : probes) {
        const RgbPixel got = PngPixel(png, probe.x, probe.y);
        EXPECT_NEAR(got.r, probe.expected.r, 8) << probe.x << ", " << probe.y;
        EXPECT_NEAR(got.g, probe.expected.g, 8) << probe.x << ", " << probe.y;
        EXPECT_NEAR(got.b, probe.expected.b, 8) << probe.x << ", " << probe.y;
    }
    SDL_FreeSurface(png);
}

}  // namespace
