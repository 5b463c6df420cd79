// The engine under the game's load: an 800x600 frame of the table, 28 tiles
// of one 3DS model with their planar shadows, and 50 sprites; and the time
// to load and build a 3DS scene. Run under an X server (scripts/xvfb.sh).
//
// fps is frames per wall-clock second; CPU is the processor time the
// engine and the OpenGL layer spend per frame on this thread.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>

#include "Engine3D.h"
#include "Scene3DS.h"
#include "SceneTestFiles.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTiles = 28;
constexpr int kSprites = 50;

// One domino-sized model (2 x 1 x 0.4, textured) and a table with a light.
bool WriteFiles() {
    scenefiles::MakeModelFolder();
    if (!scenefiles::WritePicture("data/gfx/3d/tileface.bmp", 64, 64, 235, 230, 235)) return false;
    if (!scenefiles::WritePicture("data/gfx/3d/felt.bmp", 256, 256, 40, 120, 40)) return false;
    scenefiles::Scene tile;
    tile.materials.push_back({"TILE", "tileface.bmp"});
    scenefiles::Object body = scenefiles::Box("Tile", 0.0f, 0.0f, 0.5f, 0.4f, "TILE");
    for (scenefiles::Point& p : body.points) p.x *= 2.0f;
    tile.objects.push_back(body);
    if (!scenefiles::Write3ds("data/gfx/3d/benchtile.3ds", tile)) return false;
    scenefiles::Scene table;
    table.materials.push_back({"FELT", "felt.bmp"});
    table.objects.push_back(scenefiles::Plane("Table", 20.0f, 16, "FELT"));
    table.lights.push_back({"Omni01", {0.0f, 0.0f, 12.0f}, {1.0f, 1.0f, 1.0f}});
    return scenefiles::Write3ds("data/gfx/3d/benchtable.3ds", table);
}

struct Video {
    Video() {
        ok = SDL_Init(SDL_INIT_VIDEO) == 0 && engine.InitVideoWindowed(kWidth, kHeight, 3);
        if (!ok) std::fprintf(stderr, "video: %s\n", SDL_GetError());
        if (ok) {
            engine.SetFullViewport();
            SetUpVector(0.0f, 1.0f, 0.0f);
            engine.focal = float(kWidth);
            engine.farPlane = 400.0f;
        }
    }
    ~Video() {
        engine.FreeVideo();
        SDL_Quit();
    }
    Engine3D engine;
    bool ok = false;
};

// One window for the whole run: the benchmark functions are called several
// times, and each new window is one more connection to the X server.
Video& SharedVideo() {
    static Video video;
    return video;
}

// The scene files written and the shared window open, or null with the
// benchmark skipped and the reason given.
Video* ReadyVideo(benchmark::State& state) {
    if (!WriteFiles()) {
        state.SkipWithError("cannot write the scene files");
        return nullptr;
    }
    Video& video = SharedVideo();
    if (!video.ok) {
        state.SkipWithError("no video (is an X server running?)");
        return nullptr;
    }
    return &video;
}

void BM_RoundFrame(benchmark::State& state) {
    Video* video = ReadyVideo(state);
    if (!video) return;
    Engine3D& engine = video->engine;
    Scene3DS tiles, table;
    tiles.engine = table.engine = &engine;
    if (!tiles.Load("benchtile.3ds", kSceneModels) || !table.Load("benchtable.3ds", kSceneModels | kSceneLights)) {
        state.SkipWithError("cannot load the scenes");
        return;
    }
    tiles.BuildBuffers();
    table.BuildBuffers();
    const uint8_t white[4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    const TextureId spriteTexture = engine.CreateTexture(2, white, 2, 1);
    const SceneLight* light = table.lights[0];

    // One frame up to EndFrame: the table, each tile's shadow and model, then
    // the sprites over them, as a round's render draws them.
    auto drawFrame = [&]() {
        if (!engine.BeginFrame()) return false;
        engine.Clear();
        engine.SetupProjection();
        Matrix view;
        view.LookAt(0.0f, 18.0f, -20.0f, 0.0f, -18.0f, 20.0f, 0.0f);
        engine.SetViewMatrix(view);
        engine.SetAmbient(0.5f, 0.5f, 0.5f);
        engine.SetPointLight(0, light->position.x, light->position.y, light->position.z, 1, 1, 1, 0.0f, 1000.0f);
        engine.EnableLight(0);
        engine.SetWorldMatrix(table.matrix);
        for (SceneModel* model : table.models) model->Draw();
        for (int t = 0; t < kTiles; ++t) {
            const float x = float(t % 7) * 2.5f - 7.5f, z = float(t / 7) * 2.0f - 3.0f;
            for (SceneModel* model : tiles.models) {
                model->mesh.position.Set(x, 0.05f, z);
                model->mesh.rotation.Set(0.0f, float(t * 90 % 360), 0.0f);
            }
            Matrix placement;
            placement.RotateDeg(0.0f, float(t * 90 % 360), 0.0f);
            placement.Translate(x, 0.05f, z);
            tiles.matrix = placement;
            const Matrix identity;
            tiles.DrawShadows(&identity);
            engine.SetWorldMatrix(tiles.matrix);
            for (SceneModel* model : tiles.models) model->Draw();
        }
        engine.SetState(EngineState::TextureBlend, StateValue::On);
        engine.SetState(EngineState::Blend, StateValue::On);
        engine.SetState(EngineState::Lighting, StateValue::Off);
        engine.SetState(EngineState::Depth, StateValue::Off);
        engine.BindTexture(spriteTexture);
        for (int s = 0; s < kSprites; ++s) {
            engine.DrawSprite(float(10 + (s % 10) * 70), float(10 + (s / 10) * 30), 64, 24, 0, 0, 1, 1, 0.8f, 0.8f,
                              0.8f);
        }
        engine.SetState(EngineState::Depth, StateValue::On);
        engine.SetState(EngineState::Blend, StateValue::Off);
        engine.EndFrame();
        return true;
    };
    for (auto _ : state) {
        if (drawFrame()) engine.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    // The picture that was measured, for a person to look at.
    if (drawFrame()) {
        std::remove("bench_round_frame0000.png");
        engine.SaveScreenshot("bench_round_frame");
        engine.device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    tiles.Clear();
    table.Clear();
    engine.FreeTexture(spriteTexture);
}
BENCHMARK(BM_RoundFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_SceneLoad(benchmark::State& state) {
    Video* video = ReadyVideo(state);
    if (!video) return;
    for (auto _ : state) {
        Scene3DS scene;
        scene.engine = &video->engine;
        if (!scene.Load("benchtable.3ds", kSceneModels | kSceneLights | kSceneCameras)) {
            state.SkipWithError("cannot load the scene");
            break;
        }
        scene.BuildBuffers();
        scene.Clear();
    }
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
