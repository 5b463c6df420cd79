// Two halves. The Walk cases time what the round's bound on its room's and
// table's frame cost costs a frame: BoundTableAndRoomFill over a room and a
// table at the load bound's faces (65,535 each, the most one mesh holds),
// through the round's camera (preset 2) at 1280 x 1024, with the reflection
// on. In all but the last no face takes the cost past the bound, so every
// face is walked:
//   OnScreen  small faces over the table, each wholly on the screen (the
//             walk's short road);
//   Clipped   thin slivers from behind the eye to far past the screen's
//             side, each cut by the near plane and missing the screen (the
//             walk's long road, at no cost);
//   Behind    faces behind the eye, cut away whole by the near plane;
//   Across    thin slivers from behind the eye to past both sides of the
//             screen: the walk stops at the bound (faces_drawn a frame).
// The camera turns a tenth of a degree a frame, as the start and end
// screens' orbit does; ClippedStill holds it still, as play mostly does, and
// the models' last answers stand.
// No window is opened for them: the bound reads the engine's matrices and
// viewport.
//
// The Rasteriser cases measure the weights of FaceWork::Cost: a frame of
// faces of one shape drawn for real through the engine and the Direct3D
// layer into a 1280 x 1024 window (llvmpipe, LP_NUM_THREADS as the game
// runs: unset, one thread a core), the round's focal length and depth
// range, each face two-sided, untextured and unlit, timed from Clear to
// Present. Each case gives the frame's time beyond an empty frame's a face
// (ns_face) beside the walk's terms a face (pixels, triangles, tiles) and
// its cost (cost_face), so that ns_cost, alike over the shapes, says the
// weights hold:
//   Behind    faces behind the eye, sent and cut away whole;
//   Specks    faces of 2 pixels, each in one tile;
//   Slivers   faces a twentieth of a pixel across, from one corner of the
//             screen to the other, their boxes over all 320 tiles;
//   Quarter   the same over a quarter of the screen's width and height;
//   Floors    faces over the whole screen;
//   NearCut   slivers from behind the eye to far past both sides of the
//             screen, cut by the near plane into two triangles each.
// Run them under an X server of 1280 x 1024 or more.
//
//   bench_round_fill [benchmark flags]
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <D3D9Testing.h>

#include "Engine3D.h"
#include "RoundCamera.h"
#include "RoundFrame.h"
#include "Scene3DS.h"

namespace {

constexpr int kFaces = 65535;
constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

enum class Lay { OnScreen, Clipped, Behind, Across };

// The three corners of face f as laid out for the case.
void FaceCorners(Lay lay, int f, Vector3 corners[3]) {
    const float u = static_cast<float>(f % 256) / 256.0f;
    const float v = static_cast<float>(f / 256) / 256.0f;
    switch (lay) {
    case Lay::OnScreen:
        // A 256 x 256 grid of faces 0.02 across over the board's middle.
        corners[0] = {-2.5f + 5.0f * u, 0.0f, -2.5f + 5.0f * v};
        corners[1] = {corners[0].x + 0.02f, 0.0f, corners[0].z};
        corners[2] = {corners[0].x, 0.0f, corners[0].z + 0.02f};
        break;
    case Lay::Clipped:
        // From behind the eye (at z 15, y 26) to far past the screen's side.
        corners[0] = {400.0f + 400.0f * u, 26.0f * v, 40.0f};
        corners[1] = {800.0f - 400.0f * u, 0.0f, -60.0f};
        corners[2] = {corners[1].x + 0.001f, 0.0f, -60.0f};
        break;
    case Lay::Across:
        // From behind the eye (at z 15, y 26) to far past the screen's sides.
        corners[0] = {-400.0f + 800.0f * u, 26.0f * v, 40.0f};
        corners[1] = {400.0f - 800.0f * u, 0.0f, -60.0f};
        corners[2] = {corners[1].x + 0.001f, 0.0f, -60.0f};
        break;
    case Lay::Behind:
        corners[0] = {-50.0f + 100.0f * u, 26.0f, 100.0f + 10.0f * v};
        corners[1] = {corners[0].x + 0.5f, 26.0f, corners[0].z};
        corners[2] = {corners[0].x, 26.5f, corners[0].z};
        break;
    }
}

void AddModel(Scene3DS& scene, Lay lay) {
    auto* model = new SceneModel;
    Mesh& mesh = model->mesh;
    mesh.Allocate(3 * kFaces, kFaces);
    for (int f = 0; f < kFaces; ++f) {
        Vector3 corners[3];
        FaceCorners(lay, f, corners);
        for (int k = 0; k < 3; ++k) {
            mesh.vertices[3 * f + k].position = corners[k];
            mesh.faces[f].indices[k] = 3 * f + k;
        }
    }
    mesh.ResolveFacePointers();
    scene.models.push_back(model);
}

void BM_RoundFillWalk(benchmark::State& state, Lay lay, bool turning) {
    Engine3D engine;
    engine.width = kWidth;
    engine.height = kHeight;
    engine.viewport.Width = kWidth;
    engine.viewport.Height = kHeight;
    engine.focal = static_cast<float>(kWidth);
    engine.nearPlane = 0.1f;
    engine.farPlane = 400.0f;
    engine.SetupProjection();
    RoundCamera camera;
    camera.cameraPreset = 2;
    ApplyCameraPreset(camera);
    engine.SetViewMatrix(camera.viewMatrix);

    Scene3DS room;
    Scene3DS table;
    AddModel(room, lay);
    AddModel(table, lay);
    RoundView view;
    view.engine = &engine;
    view.background = &room;
    view.table = &table;
    long leftOut = 0;
    for (auto _ : state) {
        // The camera turns a little each frame, as on the round's start and
        // end screens, unless the case holds it still.
        if (turning) {
            camera.cameraAzimuth += 0.1f;
            PlaceCamera(camera);
            engine.SetViewMatrix(camera.viewMatrix);
        }
        leftOut += roundframe::BoundTableAndRoomFill(view, true);
    }
    const bool bounded = lay == Lay::Across;
    if (leftOut != 0 && !bounded) state.SkipWithError("faces were left out: the walk stopped early");
    if (leftOut == 0 && bounded) state.SkipWithError("no face was left out: the bound was not met");
    if (bounded) {
        state.counters["faces_drawn"] =
            2.0 * kFaces - static_cast<double>(leftOut) / static_cast<double>(state.iterations());
    } else {
        state.SetItemsProcessed(state.iterations() * 2 * kFaces);
    }
}
// ---- Rasteriser ----

enum class Shape { Empty, Behind, Specks, Slivers, Quarter, Floors, NearCut };

// Faces of a model: 3 vertices each, within the 65,536 a buffer indexes.
constexpr int kModelFaces = 16384;
// Depth in view space of the faces on screen, inside 0.1 .. 400.
constexpr float kDepth = 10.0f;

// The view-space point drawn at pixel (x, y) at depth z through the round's
// projection (focal = the width) and an identity view.
Vector3 AtPixel(float x, float y, float z) {
    const float focal = static_cast<float>(kWidth);
    return {(x - 0.5f * kWidth) * z / focal, (0.5f * kHeight - y) * z / focal, z};
}

void ShapeCorners(Shape shape, int f, Vector3 corners[3]) {
    const float u = static_cast<float>(f % 257) / 257.0f;
    switch (shape) {
    case Shape::Empty:
    case Shape::Behind:
        corners[0] = {-1.0f + 2.0f * u, 0.0f, -5.0f};
        corners[1] = {corners[0].x + 0.5f, 0.0f, -5.0f};
        corners[2] = {corners[0].x, 0.5f, -5.0f};
        break;
    case Shape::Specks: {
        // Inside one tile, wherever on the screen.
        const int tile = f % 320;
        const float x = static_cast<float>(64 * (tile % 20) + 20) + 20.0f * u;
        const float y = static_cast<float>(64 * (tile / 20) + 20);
        corners[0] = AtPixel(x, y, kDepth);
        corners[1] = AtPixel(x + 2.0f, y, kDepth);
        corners[2] = AtPixel(x, y + 2.0f, kDepth);
        break;
    }
    case Shape::Slivers:
    case Shape::Quarter: {
        const float span = shape == Shape::Slivers ? 1.0f : 0.5f;
        const float x = 1.0f + 40.0f * u;
        corners[0] = AtPixel(x, 1.0f, kDepth);
        corners[1] = AtPixel(x + (kWidth - 42.0f) * span, (kHeight - 2.0f) * span, kDepth);
        corners[2] = AtPixel(x + (kWidth - 42.0f) * span + 0.05f, (kHeight - 2.0f) * span, kDepth);
        break;
    }
    case Shape::Floors:
        corners[0] = AtPixel(-kWidth, -kHeight, kDepth);
        corners[1] = AtPixel(3.0f * kWidth, -kHeight, kDepth);
        corners[2] = AtPixel(-kWidth, 3.0f * kHeight, kDepth);
        break;
    case Shape::NearCut: {
        // On the line through (0, 0, 1) that runs up and to the right as
        // the screen's diagonal does, from behind the eye to far ahead: the
        // part in front crosses the screen from corner to corner.
        const float x = 0.01f * u;
        corners[0] = {x - 37.5f, -30.0f, -5.0f};
        corners[1] = {x + 375.0f, 300.0f, 61.0f};
        corners[2] = {x + 375.003f, 299.997f, 61.0f};
        break;
    }
    }
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

bool OpenWindow(Engine3D& engine) {
    static bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE) == 0;
    // Presented as fast as they draw, not held to the display's refresh.
    D3D9PacePresentsForTesting(0);
    if (!started || !engine.InitVideoWindowed(kWidth, kHeight, 2)) return false;
    engine.SetFullViewport();
    engine.focal = static_cast<float>(kWidth);
    engine.nearPlane = 0.1f;
    engine.farPlane = 400.0f;
    engine.SetupProjection();
    engine.SetViewMatrix(Matrix());
    return true;
}

void BM_Rasteriser(benchmark::State& state, Shape shape) {
    const int faces = static_cast<int>(state.range(0));
    Engine3D engine;
    if (!OpenWindow(engine)) {
        state.SkipWithError("no window: run under an X server");
        return;
    }
    {
        Scene3DS scene;
        scene.engine = &engine;
        auto* material = new SceneMaterial;
        material->twoSided = 1;
        material->lit = 0;
        scene.materials.push_back(material);
        for (int first = 0; first < faces; first += kModelFaces) {
            const int count = std::min(kModelFaces, faces - first);
            auto* model = new SceneModel;
            model->engine = &engine;
            model->material = material;
            Mesh& mesh = model->mesh;
            mesh.Allocate(3 * count, count);
            for (int f = 0; f < count; ++f) {
                Vector3 corners[3];
                ShapeCorners(shape, first + f, corners);
                for (int k = 0; k < 3; ++k) {
                    mesh.vertices[3 * f + k].position = corners[k];
                    mesh.faces[f].indices[k] = 3 * f + k;
                }
            }
            mesh.ResolveFacePointers();
            scene.models.push_back(model);
        }
        scene.BuildBuffers();
        Matrix toClip;
        MatrixMultiply(&toClip, &engine.viewMatrix, &engine.projectionMatrix);
        FaceWork work;
        for (const SceneModel* model : scene.models) work += model->mesh.FrameWork(toClip, kWidth, kHeight);
        const auto empty = [&] {
            engine.Clear();
            engine.BeginFrame();
            engine.EndFrame();
            engine.Device()->Present(nullptr, nullptr, nullptr, nullptr);
        };
        const auto frame = [&] {
            engine.Clear();
            engine.BeginFrame();
            engine.SetWorldMatrix(Matrix());
            for (SceneModel* model : scene.models) model->Draw();
            engine.EndFrame();
            engine.Device()->Present(nullptr, nullptr, nullptr, nullptr);
        };
        // The same window's empty frames first, to take their cost off.
        constexpr int kEmptyFrames = 30;
        const double emptyStart = ProcessSeconds();
        for (int i = 0; i < kEmptyFrames; ++i) empty();
        const double emptyFrame = (ProcessSeconds() - emptyStart) / kEmptyFrames;
        frame();
        const double start = ProcessSeconds();
        for (auto _ : state) frame();
        const double drawn = (ProcessSeconds() - start) / static_cast<double>(state.iterations()) - emptyFrame;
        if (faces > 0) {
            const double n = static_cast<double>(faces);
            state.counters["pixels"] = work.pixels / n;
            state.counters["triangles"] = static_cast<double>(work.triangles) / n;
            state.counters["tiles"] = static_cast<double>(work.tiles) / n;
            state.counters["edge_tiles"] = static_cast<double>(work.edgeTiles) / n;
            state.counters["cut"] = static_cast<double>(work.cut) / n;
            state.counters["cost_face"] = work.Cost() / n;
            state.counters["ns_face"] = 1e9 * drawn / n;
            state.counters["ns_cost"] = 1e9 * drawn / work.Cost();
        }
        state.counters["faces"] = faces;
        scene.Clear();
    }
    engine.FreeVideo();
}
BENCHMARK_CAPTURE(BM_Rasteriser, Empty, Shape::Empty)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rasteriser, Behind, Shape::Behind)
    ->Arg(65536)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rasteriser, Specks, Shape::Specks)
    ->Arg(65536)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rasteriser, Slivers, Shape::Slivers)
    ->Arg(16384)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rasteriser, Quarter, Shape::Quarter)
    ->Arg(16384)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rasteriser, Floors, Shape::Floors)
    ->Arg(32)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rasteriser, NearCut, Shape::NearCut)
    ->Arg(16384)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_RoundFillWalk, OnScreen, Lay::OnScreen, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundFillWalk, Clipped, Lay::Clipped, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundFillWalk, Behind, Lay::Behind, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundFillWalk, ClippedStill, Lay::Clipped, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundFillWalk, Across, Lay::Across, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
