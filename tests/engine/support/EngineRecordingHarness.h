// What the engine's recording-device suites share: SDL on its dummy video
// driver (the recording device needs no display), a recording session, and
// an engine whose video is freed at the end of each test so that the
// process-wide vertex-buffer registry starts empty for the next one.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <RecordingDevice.h>

#include "Engine3D.h"
#include "VertexBufferList.h"

class EngineRecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    explicit EngineRecordingTest(RecordingProfile profile = RecordingProfile::Capable()) : rec(std::move(profile)) {}

    void TearDown() override {
        engine->FreeVideo();
        EXPECT_EQ(VertexBufferList::count, 0);
    }

    RecordingDevice* Device() { return rec.Device(); }

    // Opens a windowed 1024x768 32-bit video and forgets the calls it made.
    void OpenWindowed(int width = 1024, int height = 768) {
        ASSERT_TRUE(engine->InitVideoWindowed(width, height, 3)) << rec.log.Dump();
        ASSERT_NE(engine->device, nullptr);
        rec.log.Clear();
    }

    RecordingSession rec;
    std::unique_ptr<Engine3D> engine = std::make_unique<Engine3D>();
};
