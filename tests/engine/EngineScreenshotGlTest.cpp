// A screenshot of a frame drawn for real: sprites of known colours over a
// cleared screen come back from the PNG file where they were drawn, and
// screenshots taken one after another hold exactly the pixels OpenGL
// itself reads from the window at that moment.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL_image.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EngineGlHarness.h"
#include "SurfacePixel.h"

namespace {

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
        const RgbPixel got = SurfacePixel<RgbPixel>(png, probe.x, probe.y);
        EXPECT_NEAR(got.r, probe.expected.r, 8) << probe.x << ", " << probe.y;
        EXPECT_NEAR(got.g, probe.expected.g, 8) << probe.x << ", " << probe.y;
        EXPECT_NEAR(got.b, probe.expected.b, 8) << probe.x << ", " << probe.y;
    }
    SDL_FreeSurface(png);
}

// The window's pixels as OpenGL reads them, row 0 at the top, bypassing the
// device's lock.
std::vector<RgbPixel> WindowPixels(int width, int height) {
    GLint framebuffer = 0, readBuffer = 0, alignment = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    std::vector<RgbPixel> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = rgb.data() + (static_cast<size_t>(height - 1 - y) * width + x) * 3;
            pixels[static_cast<size_t>(y) * width + x] = {p[0], p[1], p[2]};
        }
    return pixels;
}

// Three frames of blended bands, each shot as it stands: queued two in a
// row, then one more once they are written, when the copies of the first
// ones are there to be used again. Every PNG holds its own frame, pixel for
// pixel (to the bits the PNG writer keeps), and the locked back buffer reads every alpha byte as opaque.
TEST_F(EngineScreenshotGl, ShotsOneAfterAnotherHoldEachFrameExactly) {
    const std::string folder = "screenshot_gl_frames";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::vector<std::vector<RgbPixel>> frames;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(engine.BeginFrame());
        engine.Clear();
        engine.SetState(EngineState::TextureBlend, StateValue::Off);
        engine.SetState(EngineState::Lighting, StateValue::Off);
        engine.SetState(EngineState::Depth, StateValue::Off);
        for (int band = 0; band < 12; ++band) {
            const float shade = static_cast<float>((band * 7 + frame * 5) % 12) / 11.0f;
            engine.DrawSpriteAlpha(static_cast<float>(band * 23 + frame * 9), static_cast<float>(band * 17), 90, 70, 0,
                                   0, 1, 1, shade, 1.0f - shade, 0.5f * shade + 0.2f, 0.6f);
        }
        engine.EndFrame();
        frames.push_back(WindowPixels(kWidth, kHeight));
        engine.QueueScreenshot((folder + "\\frame").c_str());
        if (frame == 1) engine.FinishScreenshots();
    }
    engine.FinishScreenshots();
    EXPECT_NE(frames[0].size(), 0u);
    EXPECT_FALSE(frames[0][kWidth * 60 + 60].r == frames[1][kWidth * 60 + 60].r &&
                 frames[0][kWidth * 60 + 60].g == frames[1][kWidth * 60 + 60].g)
        << "the frames should differ where the bands moved";

    for (int frame = 0; frame < 3; ++frame) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame%04d.png", frame);
        SDL_Surface* png = IMG_Load((folder + name).c_str());
        ASSERT_NE(png, nullptr) << name << ": " << IMG_GetError();
        ASSERT_EQ(png->w, kWidth);
        ASSERT_EQ(png->h, kHeight);
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const RgbPixel got = SurfacePixel<RgbPixel>(png, x, y);
                // The PNG writer keeps 5, 6 and 5 significant bits.
                const RgbPixel& window = frames[frame][static_cast<size_t>(y) * kWidth + x];
                const RgbPixel want = {window.r & 0xF8, window.g & 0xFC, window.b & 0xF8};
                differing += got.r != want.r || got.g != want.g || got.b != want.b;
            }
        EXPECT_EQ(differing, 0) << name;
        SDL_FreeSurface(png);
    }

    if (engine.displayFormat == D3DFMT_X8R8G8B8) {
        D3DLOCKED_RECT locked = {};
        ASSERT_TRUE(SUCCEEDED(engine.backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)));
        int translucent = 0;
        for (int y = 0; y < kHeight; ++y) {
            const unsigned char* row = static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch;
            for (int x = 0; x < kWidth; ++x) translucent += row[4 * x + 3] != 0xff;
        }
        engine.backBuffer->UnlockRect();
        EXPECT_EQ(translucent, 0);
    }
}

}  // namespace
