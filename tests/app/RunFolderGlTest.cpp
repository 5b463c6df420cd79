// The generated run folder drawn through the engine the way a round draws
// it: the room, the felt table with the tiles' reflections and shadows, the
// tiles on it and a face-down hand. The frame is saved and its pixels
// checked where the table, a tile face and the room must show.
#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "GameInit.h"
#include "GameTestSupport.h"
#include "GameTexts.h"
#include "Matrix.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr float kDegrees = 3.1415927f / 180.0f;

struct Tile {
    int a, b;
    float x, z, angle;  // cell units; the board's centre is cell 16
};

class RunFolderScene : public GameFolder {
protected:
    void SetUp() override {
        // A copy of the run folder, since the game's build logs its steps
        // into game.log where it runs.
        EnterFolder(true);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        game.settings.width = kWidth;
        game.settings.height = kHeight;
        ASSERT_EQ(StartVideo(true), 1);
        // The view, the board, the scenes and the rest as the game builds them.
        ViewSetup(TextureOptionsValue::ClampOff, false);
        ASSERT_EQ(LoadTexts(), 1);
        ASSERT_EQ(LoadScreenParts(ScreenPartLines{}, true), 1);
        ASSERT_FALSE(background.lights.empty());
        ASSERT_FALSE(table.materials.empty());
        ASSERT_FALSE(tileModel.materials.empty());
    }

    void TearDown() override {
        FreeGame();
        SDL_Quit();
        GameFolder::TearDown();
    }

    enum Pass { kNormal, kShadow, kReflection };

    // The board's drawing of one tile.
    void DrawTile(const Tile& tile, bool faceDown, float lift, int depthMode, Pass pass) {
        Matrix m;
        if (faceDown) {
            m.Rotate(3.1415927f, 0.0f, 0.0f);
            m.Translate(0.0f, 0.42f, 0.0f);
        }
        m.RotateDeg(0.0f, tile.angle, 0.0f);
        const float wx = tile.x - 16.0f, wz = tile.z - 16.0f;
        m.Translate(wx, lift, wz);
        for (SceneModel* model : tileModel.models) {
            model->mesh.position = {wx, lift, wz};
            model->mesh.rotation = {0.0f, tile.angle, 0.0f};
        }
        SceneMaterial* material = tileModel.materials[0];
        material->texture = faces[tile.a * 7 + tile.b];
        material->depth = depthMode;
        if (pass == kShadow) {
            tileModel.matrix = m;
            tileModel.DrawShadows(&shadowMatrix);
        } else {
            if (pass == kReflection) {
                m.Scale(1.0f, -1.0f, 1.0f);
                for (SceneModel* model : tileModel.models) model->mesh.position.y = 0.0f;
                material->cull = 4;
                DrawModels(tileModel, m);
                material->cull = 5;
            }
            DrawModels(tileModel, m);
        }
        material->depth = 1;
    }

    void DrawModels(Scene3DS& scene, const Matrix& world) {
        scene.matrix = world;
        engine.SetWorldMatrix(world);
        for (SceneModel* model : scene.models) model->Draw();
    }

    void BuildShadowMatrix() {
        const Vector3& light = background.lights.back()->position;
        const float lx = light.x, ly = light.y, lz = light.z, lw = 1.0f;
        float* e = shadowMatrix.m;
        const float rows[16] = {ly, 0, 0, 0, -lx, 0, -lz, -lw, 0, 0, ly, 0, 0, 0, 0, ly};
        for (int i = 0; i < 16; ++i) e[i] = rows[i];
    }

    bool DrawRound(float elevation, float azimuth, float distance) {
        if (!engine.BeginFrame()) return false;
        engine.Clear();
        engine.SetupProjection();
        engine.SetAmbient(0.5f, 0.5f, 0.5f);
        for (size_t i = 0; i < background.lights.size(); ++i) {
            const SceneLight* light = background.lights[i];
            engine.SetPointLight(static_cast<int>(i), light->position.x, light->position.y, light->position.z,
                                 light->colour[0], light->colour[1], light->colour[2], 0.0f, 1000.0f);
            engine.EnableLight(static_cast<int>(i));
        }
        const float e = elevation * kDegrees, a = azimuth * kDegrees, d = distance;
        eye = {std::cos(e) * std::sin(a) * d, std::sin(e) * d, std::cos(e) * std::cos(a) * d};
        Matrix view;
        view.LookAt(eye.x, eye.y, eye.z, -eye.x, -eye.y, -eye.z, 0.0f);
        engine.SetViewMatrix(view);

        DrawModels(background, background.matrix);
        SceneMaterial* felt = table.materials[0];
        felt->depth = 3;
        DrawModels(table, table.matrix);
        felt->depth = 1;
        BuildShadowMatrix();
        for (const Tile& tile : laid) DrawTile(tile, false, 0.0f, 1, kReflection);
        felt->ambient[3] = felt->diffuse[3] = 0.75f;
        engine.SetState(EngineState::Blend, StateValue::On);
        DrawModels(table, table.matrix);
        felt->ambient[3] = felt->diffuse[3] = 1.0f;
        engine.SetState(EngineState::Blend, StateValue::Off);
        for (const Tile& tile : laid) DrawTile(tile, false, 0.0f, 1, kShadow);
        for (const Tile& tile : laid) DrawTile(tile, false, 0.0f, 1, kNormal);

        // The computer's hand, face down, from the fixed camera above.
        Matrix handView;
        handView.LookAt(0.0f, 20.0f, 0.1f, 0.0f, -20.0f, -0.1f, 0.0f);
        engine.SetViewMatrix(handView);
        for (int i = 0; i < 5; ++i) DrawTile({i, 6, 7.0f + 1.5f * i, 21.5f, 90.0f}, true, 0.0f, 0, kNormal);
        engine.SetViewMatrix(view);
        engine.EndFrame();
        engine.device->Present(nullptr, nullptr, nullptr, nullptr);
        return true;
    }

    // The pixel a world point lands on, through the device's transforms.
    bool Project(float x, float y, float z, int* px, int* py) {
        D3DMATRIX view, projection;
        engine.device->GetTransform(D3DTS_VIEW, &view);
        engine.device->GetTransform(D3DTS_PROJECTION, &projection);
        const float in[4] = {x, y, z, 1.0f};
        float v[4], clip[4];
        for (int c = 0; c < 4; ++c) {
            v[c] = 0;
            for (int r = 0; r < 4; ++r) v[c] += in[r] * view.m[r][c];
        }
        for (int c = 0; c < 4; ++c) {
            clip[c] = 0;
            for (int r = 0; r < 4; ++r) clip[c] += v[r] * projection.m[r][c];
        }
        if (clip[3] <= 0) return false;
        *px = static_cast<int>((clip[0] / clip[3] * 0.5f + 0.5f) * kWidth);
        *py = static_cast<int>((0.5f - clip[1] / clip[3] * 0.5f) * kHeight);
        return *px >= 0 && *px < kWidth && *py >= 0 && *py < kHeight;
    }

    struct Rgb {
        int r, g, b;
    };

    Rgb PixelAt(SDL_Surface* s, int x, int y) {
        const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }

    Engine3D& engine = game.engine;
    Scene3DS& tileModel = game.round.board.tileModel;
    Scene3DS& background = game.background;
    Scene3DS& table = game.table;
    const int* faces = game.round.board.tileTextureByValues;
    Matrix shadowMatrix;
    Vector3 eye;
    const Tile laid[5] = {
        {6, 6, 16.0f, 15.5f, 90.0f},  {3, 6, 14.0f, 16.0f, 180.0f}, {0, 3, 12.0f, 16.0f, 180.0f},
        {5, 6, 18.0f, 16.0f, 180.0f}, {2, 5, 19.0f, 16.0f, 0.0f},
    };
};

struct View {
    const char* name;
    float elevation, azimuth, distance;
};

TEST_F(RunFolderScene, ARoundShowsIvoryTilesOnGreenFeltInARoom) {
    // The first camera preset of play, and the start screen's orbit.
    const View views[] = {{"preset", 45.0f, 0.0f, 30.0f}, {"orbit", 30.0f, 60.0f, 38.0f}};
    for (const View& v : views) {
        ASSERT_TRUE(DrawRound(v.elevation, v.azimuth, v.distance));
        const std::string prefix = owntemp::KeptFolder("run_folder") + v.name;
        const std::string file = prefix + "0000.png";
        std::remove(file.c_str());
        engine.SaveScreenshot(prefix.c_str());
        SDL_Surface* loaded = IMG_Load(file.c_str());
        ASSERT_NE(loaded, nullptr) << file;
        SDL_PixelFormat rgba = {};
        rgba.BitsPerPixel = 32;
        rgba.BytesPerPixel = 4;
        rgba.Rmask = 0x000000FF, rgba.Gmask = 0x0000FF00, rgba.Bmask = 0x00FF0000;
        rgba.Rshift = 0, rgba.Gshift = 8, rgba.Bshift = 16;
        SDL_Surface* shot = SDL_ConvertSurface(loaded, &rgba, SDL_SWSURFACE);
        SDL_FreeSurface(loaded);
        ASSERT_NE(shot, nullptr);

        // The view of the round is the last one the device was given.
        int x, y;
        ASSERT_TRUE(Project(-8.0f, 0.0f, 6.0f, &x, &y)) << v.name;
        const Rgb felt = PixelAt(shot, x, y);
        EXPECT_GT(felt.g, felt.r + 25) << v.name << " felt at " << x << "," << y;
        EXPECT_GT(felt.g, felt.b + 15) << v.name << " felt at " << x << "," << y;

        // The blank half of the 0-3 tile, centred a cell left of the 3-6.
        ASSERT_TRUE(Project(-4.0f, 0.42f, 0.0f, &x, &y)) << v.name;
        const Rgb ivory = PixelAt(shot, x, y);
        EXPECT_GT(ivory.r, 150) << v.name << " tile at " << x << "," << y;
        EXPECT_GT(ivory.g, 140) << v.name;
        EXPECT_GT(ivory.r + ivory.g, ivory.b * 2 - 10) << v.name;  // warm, not blue

        // Beyond the table the room shows at the top: warm, neither black nor green.
        const Rgb room = PixelAt(shot, kWidth / 2, 4);
        EXPECT_GT(room.r + room.g + room.b, 30) << v.name;
        EXPECT_GE(room.r, room.g) << v.name;
        SDL_FreeSurface(shot);
    }
}

}  // namespace
