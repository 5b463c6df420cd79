// A round on the recording device: SDL on its dummy video driver (no display
// needed), an engine with an 800 x 600 windowed video, and the board's files
// in a private folder.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <RecordingDevice.h>

#include "RoundViewRig.h"

class RecordingRoundTest : public ::testing::Test, public RoundViewRig {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        folder = roundassets::EnterPrivateFolder(::testing::UnitTest::GetInstance()->current_test_suite()->name());
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(engine->InitVideoWindowed(kWidth, kHeight, 3)) << rec.log.Dump();
        engine->SetFullViewport();
        SetUpView(engine.get(), kWidth, kHeight);
    }

    void TearDown() override {
        TearDownView();
        engine->FreeVideo();
        roundassets::LeavePrivateFolder(folder);
    }

    // A frame's draws: indexed draws of vertex buffers (tiles, quads).
    size_t IndexedDraws(size_t from = 0) const { return rec.log.CountMethod("DrawIndexedPrimitive", from); }

    RecordingDevice* Device() { return rec.Device(); }

    std::string folder;
    RecordingSession rec;
    std::unique_ptr<Engine3D> engine = std::make_unique<Engine3D>();
};
