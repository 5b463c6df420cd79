// What the round suites that draw for real share: a window on the test X
// server (400x300 unless a suite asks for another size), the board's and the
// scenes' files in a private folder, the frames read back and kept as PNG
// files in the case's own folder, SDL's pointer moved through the X server or the
// X server's own pointer and buttons driven through XTEST, and the ray
// through a pixel.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RealPointer.h"
#include "RoundInput.h"
#include "RoundScreens.h"
#include "RoundViewRig.h"

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

class RoundGlRig : public ::testing::Test, public RoundViewRig {
protected:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;
    static constexpr float kLightX = -9.0f, kLightY = 6.0f, kLightZ = 1.0f;

    // SDL's video with its window at `position` ("x,y" on the screen): the
    // test X server's pointer is shared by every window on it, so each suite
    // that moves it keeps its window clear of the others.
    static void StartVideoAt(const char* position) {
        setenv("SDL_VIDEO_WINDOW_POS", position, 1);
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE);
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    // The window opened (w x h pixels) and the round's files written and
    // loaded in the private folder `name`; the frames go to <shotsFolder> in
    // the case's own folder (owntemp::KeptFolder: kept when the case fails).
    void OpenRound(const char* name, const char* shotsFolder, int w = kWidth, int h = kHeight) {
        width = w;
        height = h;
        folder = roundassets::EnterPrivateFolder(name);
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(engine.InitVideoWindowed(width, height, 3));
        engine.SetFullViewport();
        SetUpView(&engine, width, height);
        ASSERT_TRUE(roundassets::WriteBoardFiles());
        ASSERT_TRUE(roundassets::WriteSceneFiles(kLightX, kLightY, kLightZ));
        ASSERT_TRUE(InitBoard());
        ASSERT_TRUE(LoadScenes(&engine));
        shown.reflect = 0;
        shots = owntemp::KeptFolder(shotsFolder);
    }

    void TearDown() override {
        TearDownView();
        engine.FreeVideo();
        roundassets::LeavePrivateFolder(folder);
    }

    // The frame on the device kept as <shot>_0000.png, then presented.
    void KeepAndPresent(const std::string& shot) {
        // Frames of earlier runs go first, so the numbers restart at 0000.
        const std::string prefix = shots + shot + "_";
        std::filesystem::remove(prefix + "0000.png");
        engine.SaveScreenshot(prefix.c_str());
        engine.device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // Draws a frame (a play frame unless told) and reads it back before any
    // Present.
    std::vector<Rgb> DrawAndRead(const std::string& shot, bool (*draw)(RoundView&) = DrawGameFrame) {
        std::vector<Rgb> pixels;
        round.markerPulse = 0.0f;
        EXPECT_TRUE(draw(view));
        D3DLOCKED_RECT locked = {};
        if (!engine.backBuffer || FAILED(engine.backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            return pixels;
        pixels.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = static_cast<const unsigned char*>(locked.pBits) + y * locked.Pitch;
            for (int x = 0; x < width; ++x) pixels[y * width + x] = {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
        }
        engine.backBuffer->UnlockRect();
        KeepAndPresent(shot);
        return pixels;
    }

    // Where the ray through pixel (x, y) meets the plane at height h.
    void RayAt(float x, float y, float h, float* wx, float* wz) {
        Vector3 onRay;
        engine.ScreenToWorldRay(&onRay, x, y);
        const Vector3 eye = round.camera.cameraEye;
        const float t = (h - eye.y) / (onRay.y - eye.y);
        *wx = eye.x + t * (onRay.x - eye.x);
        *wz = eye.z + t * (onRay.z - eye.z);
    }

    // Moves SDL's pointer and waits until SDL reports it there; the warp is
    // repeated while another window on the shared server takes the motion.
    // Up to the case's deadline.
    bool MovePointer(int x, int y) {
        return owntemp::WaitUntil(
            [&] {
                SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
                return SdlPointerAt(x, y);
            },
            std::chrono::milliseconds(5));
    }
    // Whether SDL, its events pumped, has the pointer at (x, y).
    static bool SdlPointerAt(int x, int y) {
        SDL_PumpEvents();
        int mx = -1, my = -1;
        SDL_GetMouseState(&mx, &my);
        return mx == x && my == y;
    }

    // The pixel where the middle of hand tile i's face is drawn: the hand's
    // camera and the engine's focal length, as the round draws the hand.
    void HandTilePixel(int i, int* x, int* y) {
        const Vector3 face{static_cast<float>(kHandFirstX + kHandStepX * i) - round.board.width * 0.5f,
                           Board::kTileThickness, kHandCellZ + 0.5f - round.board.height * 0.5f};
        const Vector3 seen = TransformPoint(face, HandView());
        *x = static_cast<int>(std::lround(0.5 * width + engine.focal * seen.x / seen.z));
        *y = static_cast<int>(std::lround(0.5 * height + engine.focal * seen.y / seen.z));
    }

    // The X server's pointer on pixel (x, y) of the window, which a suite
    // that uses it opens at the screen's origin; true once SDL has seen it
    // there (up to the case's deadline). The motions it queued are dropped,
    // so that the queue has room.
    bool RealMoveTo(int x, int y) {
        if (!pointer.MoveToUntilSeen(x, y, [&] { return SdlPointerAt(x, y); })) return false;
        DrainEvents();
        return true;
    }
    // A real click of a button (1 left, 3 right) at pixel (x, y), handled
    // by one pass of the round's update once SDL holds its release (up to
    // the case's deadline).
    bool RealClick(int x, int y, unsigned button = 1) {
        if (!RealMoveTo(x, y)) return false;
        pointer.Click(button);
        const bool released = owntemp::WaitUntil(
            [] {
                SDL_PumpEvents();
                SDL_Event event;
                return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENTMASK(SDL_MOUSEBUTTONUP)) == 1;
            },
            std::chrono::milliseconds(5));
        if (released) UpdateGame(view);
        return released;
    }

    Engine3D engine;
    std::string folder;
    std::string shots;
    int width = kWidth;
    int height = kHeight;
    RealPointer pointer;
};
