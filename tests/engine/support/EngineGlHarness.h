// What the engine's suites that draw for real share: SDL with its own video
// driver on the test X server, an engine with a windowed 32-bit video, and
// the back buffer read back as RGB.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "Engine3D.h"

struct RgbPixel {
    int r, g, b;
};

class EngineGlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    static void SetUpTestSuite() { SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE); }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        ASSERT_TRUE(engine.InitVideoWindowed(kWidth, kHeight, 3));
        engine.SetFullViewport();
    }
    void TearDown() override { engine.FreeVideo(); }

    // The back buffer, row 0 at the top; empty when it cannot be read.
    std::vector<RgbPixel> ReadBackBuffer() {
        std::vector<RgbPixel> pixels;
        D3DLOCKED_RECT locked = {};
        if (!engine.backBuffer || FAILED(engine.backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            return pixels;
        const bool wide = engine.displayFormat == D3DFMT_X8R8G8B8 || engine.displayFormat == D3DFMT_A8R8G8B8;
        if (wide) {
            pixels.resize(kWidth * kHeight);
            for (int y = 0; y < kHeight; ++y) {
                const unsigned char* row = static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch;
                for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
            }
        }
        engine.backBuffer->UnlockRect();
        return pixels;
    }

    Engine3D engine;
};
