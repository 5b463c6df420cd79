// What the round's bound on the pixels its room and table fill costs a
// frame: BoundTableAndRoomFill over a room and a table at the load bound's
// faces (65,535 each, the most one mesh holds), through the round's camera
// (preset 2) at 1280 x 1024, with the reflection on. No face takes the sum
// past the bound, so every face is walked:
//   OnScreen  small faces over the table, each wholly on the screen (the
//             walk's short road);
//   Clipped   thin slivers from behind the eye to past the screen's edges,
//             each cut by the near plane and the viewport;
//   Behind    faces behind the eye, cut away whole by the near plane.
// The camera turns a tenth of a degree a frame, as the start and end
// screens' orbit does; ClippedStill holds it still, as play mostly does, and
// the models' last answers stand.
// No window is opened: the bound reads the engine's matrices and viewport.
//
//   bench_round_fill [benchmark flags]
#include <benchmark/benchmark.h>

#include "Engine3D.h"
#include "RoundCamera.h"
#include "RoundFrame.h"
#include "Scene3DS.h"

namespace {

constexpr int kFaces = 65535;
constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

enum class Lay { OnScreen, Clipped, Behind };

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
    if (leftOut != 0) state.SkipWithError("faces were left out: the walk stopped early");
    state.SetItemsProcessed(state.iterations() * 2 * kFaces);
}
BENCHMARK_CAPTURE(BM_RoundFillWalk, OnScreen, Lay::OnScreen, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundFillWalk, Clipped, Lay::Clipped, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundFillWalk, Behind, Lay::Behind, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RoundFillWalk, ClippedStill, Lay::Clipped, false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
