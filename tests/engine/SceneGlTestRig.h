// The rendered test scene on the OpenGL layer: a textured box on a
// textured table under one omni light, written with lib3ds, loaded through
// Scene3DS, drawn the way the game draws a round (table, planar shadows,
// then the models on it) and saved through the engine's screenshot.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>

#include "Engine3D.h"
#include "Scene3DS.h"
#include "SceneTestFiles.h"

class SceneGlRig : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(engine.InitVideoWindowed(kWidth, kHeight, 3));
        engine.SetFullViewport();
        SetUpVector(0.0f, 1.0f, 0.0f);
        engine.focal = float(kWidth);
        engine.nearPlane = 0.1f;
        engine.farPlane = 400.0f;
        ASSERT_TRUE(scenefiles::WriteBoxOnPlane("boxplane.3ds"));
        scene.engine = &engine;
        ASSERT_EQ(scene.Load("boxplane.3ds", kSceneModels | kSceneLights | kSceneCameras), 1);
        ASSERT_EQ(scene.lights.size(), 1u);
        scene.BuildBuffers();
        for (SceneModel* model : scene.models) {
            if (model->name == "Table") table = model;
            if (model->name == "Box") box = model;
        }
        ASSERT_NE(table, nullptr);
        ASSERT_NE(box, nullptr);
    }

    void TearDown() override {
        scene.Clear();
        engine.FreeVideo();
        SDL_Quit();
    }

    // The scene's light as the game turns it into light 0.
    void ApplyLights() {
        const SceneLight* light = scene.lights[0];
        engine.SetAmbient(0.15f, 0.15f, 0.15f);
        engine.SetPointLight(0, light->position.x, light->position.y, light->position.z, light->colour[0],
                             light->colour[1], light->colour[2], 0.0f, 1000.0f);
        engine.EnableLight(0);
    }

    // Everything of a frame up to EndFrame; false when BeginFrame skips it.
    bool DrawFrame() {
        if (!engine.BeginFrame()) return false;
        engine.Clear();
        engine.SetupProjection();
        Matrix view;
        view.LookAt(kEye.x, kEye.y, kEye.z, -kEye.x, -kEye.y, -kEye.z, 0.0f);
        engine.SetViewMatrix(view);
        engine.SetWorldMatrix(scene.matrix);
        table->Draw();
        const Matrix identity;
        scene.DrawShadows(&identity);
        engine.SetWorldMatrix(scene.matrix);
        box->Draw();
        return true;
    }

    void EndAndPresent() {
        engine.EndFrame();
        engine.device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // Saves the back buffer under prefix + "0000.png" (older runs' files are
    // removed first, so that the number is known) and reads it back.
    SDL_Surface* Screenshot(const std::string& prefix) {
        const std::string file = prefix + "0000.png";
        std::remove(file.c_str());
        engine.SaveScreenshot(prefix.c_str());
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (!loaded) return nullptr;
        SDL_PixelFormat rgb = {};
        rgb.BitsPerPixel = 32;
        rgb.BytesPerPixel = 4;
        rgb.Rmask = 0x000000FF, rgb.Gmask = 0x0000FF00, rgb.Bmask = 0x00FF0000;
        rgb.Rshift = 0, rgb.Gshift = 8, rgb.Bshift = 16;
        SDL_Surface* converted = SDL_ConvertSurface(loaded, &rgb, SDL_SWSURFACE);
        SDL_FreeSurface(loaded);
        return converted;
    }

    struct Rgb {
        int r, g, b;
        int Sum() const { return r + g + b; }
    };

    static Rgb PixelAt(SDL_Surface* picture, int x, int y) {
        const Uint8* p = static_cast<const Uint8*>(picture->pixels) + y * picture->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }

    // Where a world point lands on the screen, from the transforms the device
    // holds (world identity): the pixel the rasteriser should have drawn it at.
    bool Project(const Vector3& point, int* x, int* y) {
        D3DMATRIX view, projection;
        engine.device->GetTransform(D3DTS_VIEW, &view);
        engine.device->GetTransform(D3DTS_PROJECTION, &projection);
        const float in[4] = {point.x, point.y, point.z, 1.0f};
        float eye[4], clip[4];
        for (int c = 0; c < 4; ++c) {
            eye[c] = 0;
            for (int r = 0; r < 4; ++r) eye[c] += in[r] * view.m[r][c];
        }
        for (int c = 0; c < 4; ++c) {
            clip[c] = 0;
            for (int r = 0; r < 4; ++r) clip[c] += eye[r] * projection.m[r][c];
        }
        if (clip[3] <= 0) return false;
        *x = int((clip[0] / clip[3] + 1.0f) * 0.5f * kWidth);
        *y = int((1.0f - clip[1] / clip[3]) * 0.5f * kHeight);
        return *x >= 0 && *x < kWidth && *y >= 0 && *y < kHeight;
    }

    static constexpr Vector3 kEye{0.0f, 12.0f, -14.0f};

    Engine3D engine;
    Scene3DS scene;
    SceneModel* table = nullptr;
    SceneModel* box = nullptr;
};
