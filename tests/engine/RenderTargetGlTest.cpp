// Render targets drawn for real: a picture drawn into render target 0 and
// then used as a texture on the back buffer comes back the right way up,
// and drawing returns to the back buffer with its own viewport.
#include <gtest/gtest.h>

#include "EngineGlHarness.h"

namespace {

class RenderTargetGl : public EngineGlTest {
protected:
    void SetUp() override {
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
        engine.SetState(EngineState::RenderToTexture, StateValue::On);
        ASSERT_TRUE(engine.InitVideoWindowed(kWidth, kHeight, 3));
        engine.SetFullViewport();
    }

    void FlatSprites() {
        engine.SetState(EngineState::TextureBlend, StateValue::Off);
        engine.SetState(EngineState::Blend, StateValue::Off);
        engine.SetState(EngineState::Lighting, StateValue::Off);
        engine.SetState(EngineState::Depth, StateValue::Off);
    }
};

constexpr int kRowLength = 320;  // the harness's window width

void ExpectColour(const std::vector<RgbPixel>& pixels, int x, int y, RgbPixel expected) {
    const RgbPixel& got = pixels[y * kRowLength + x];
    EXPECT_NEAR(got.r, expected.r, 12) << x << ", " << y;
    EXPECT_NEAR(got.g, expected.g, 12) << x << ", " << y;
    EXPECT_NEAR(got.b, expected.b, 12) << x << ", " << y;
}

}  // namespace

TEST_F(RenderTargetGl, PictureDrawnIntoATargetComesBackTheRightWayUp) {
    ASSERT_TRUE(engine.renderToTexture);
    ASSERT_NE(engine.targetTexture[0], nullptr);
    const int side = int(engine.targetViewport[0].Width);
    ASSERT_GT(side, 0);

    ASSERT_TRUE(engine.BeginFrame());
    engine.SetState(EngineState::RenderTarget, StateValue::FirstTarget);
    engine.Clear();
    FlatSprites();
    // Red over the top half of the target, blue over the bottom left
    // quarter, green over the bottom right one.
    engine.DrawSprite(0, 0, float(side), float(side / 2), 0, 0, 1, 1, 1, 0, 0);
    engine.DrawSprite(0, float(side / 2), float(side / 2), float(side / 2), 0, 0, 1, 1, 0, 0, 1);
    engine.DrawSprite(float(side / 2), float(side / 2), float(side / 2), float(side / 2), 0, 0, 1, 1, 0, 1, 0);
    engine.SetState(EngineState::RenderTarget, StateValue::BackBuffer);
    EXPECT_EQ(engine.viewport.Width, DWORD(kWidth));
    EXPECT_EQ(engine.GetVar("J"), StateValue::BackBuffer);

    engine.Clear();
    FlatSprites();
    engine.BindTexture(-1);
    engine.SetState(EngineState::TextureBlend, StateValue::On);
    engine.DrawSprite(0, 0, float(kWidth), float(kHeight), 0, 0, 1, 1, 1, 1, 1);
    engine.EndFrame();

    const std::vector<RgbPixel> pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    ExpectColour(pixels, 40, 30, {255, 0, 0});
    ExpectColour(pixels, 280, 30, {255, 0, 0});
    ExpectColour(pixels, 40, 210, {0, 0, 255});
    ExpectColour(pixels, 280, 210, {0, 255, 0});
}

TEST_F(RenderTargetGl, DrawingIntoATargetLeavesTheBackBufferAlone) {
    ASSERT_TRUE(engine.BeginFrame());
    engine.Clear();
    FlatSprites();
    engine.DrawSprite(0, 0, float(kWidth), float(kHeight), 0, 0, 1, 1, 0, 1, 0);
    engine.SetState(EngineState::RenderTarget, StateValue::RenderTarget0);
    FlatSprites();
    engine.DrawSprite(0, 0, 64, 64, 0, 0, 1, 1, 1, 0, 0);
    // The end of the frame goes back to the back buffer by itself.
    engine.EndFrame();
    EXPECT_EQ(engine.renderTarget, kBackBufferTarget);
    EXPECT_EQ(engine.savedColourSurface, nullptr);
    const std::vector<RgbPixel> pixels = ReadBackBuffer();
    ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight));
    ExpectColour(pixels, 10, 10, {0, 255, 0});
    ExpectColour(pixels, 300, 200, {0, 255, 0});
}
