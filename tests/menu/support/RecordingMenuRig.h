// A menu manager on an engine whose device is the recording Direct3D, on
// SDL's dummy video driver: engine calls can be checked without a display.
// Tear-down deletes the manager before the video, so every shared model
// and font page has gone when the device does.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <RecordingDevice.h>

#include "Engine3D.h"
#include "GraphicBase.h"
#include "MenuManager3D.h"

class RecordingMenuRig : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        ASSERT_TRUE(engine->InitVideoWindowed(width, height, 3)) << rec.log.Dump();
        engine->SetFullViewport();
        manager = std::make_unique<MenuManager3D>();
        manager->Start(engine.get());
        rec.log.Clear();
    }

    void TearDown() override {
        manager.reset();
        EXPECT_TRUE(MeshCache.empty());
        engine->FreeVideo();
    }

    // The window's size; a suite may set another before SetUp.
    int width = 640;
    int height = 480;
    RecordingSession rec;
    std::unique_ptr<Engine3D> engine = std::make_unique<Engine3D>();
    std::unique_ptr<MenuManager3D> manager;
};
