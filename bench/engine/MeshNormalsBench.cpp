// What welding a model's smooth normals costs: ComputeSmoothNormals on the
// largest mesh a 3DS file holds (65,535 points and faces), a grid split at
// every other row as models are split at their seams, against the rule it
// keeps applied as before, testing every vertex against each face's corners
// (AddFaceNormal without a coincident table) on smaller grids.
//
//   bench_mesh_normals [benchmark flags]
#include <benchmark/benchmark.h>

#include "Mesh.h"

namespace {

constexpr int kColumns = 256;

// `points` points and as many faces, two to a grid cell.
void MakeGrid(Mesh& mesh, int points) {
    mesh.Allocate(points, points);
    for (int v = 0; v < points; ++v) {
        const int row = v / kColumns;
        mesh.vertices[v].position = {float(v % kColumns) * 0.01f, float(row - row % 2) * 0.01f,
                                     float((v * 7) % 13) * 0.001f};
    }
    const int cells = points - kColumns - 1;
    for (int f = 0; f < points; ++f) {
        const int a = (f / 2) % cells;
        int* i = mesh.faces[f].indices;
        i[0] = a;
        i[1] = f % 2 ? a + kColumns + 1 : a + 1;
        i[2] = f % 2 ? a + kColumns : a + kColumns + 1;
    }
    mesh.ResolveFacePointers();
}

void BM_ComputeSmoothNormals(benchmark::State& state) {
    Mesh mesh;
    MakeGrid(mesh, int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(mesh.ComputeSmoothNormals());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    mesh.Free();
}
BENCHMARK(BM_ComputeSmoothNormals)->Arg(4096)->Arg(16384)->Arg(65535)->Unit(benchmark::kMillisecond);

void BM_TestingEveryVertex(benchmark::State& state) {
    Mesh mesh;
    MakeGrid(mesh, int(state.range(0)));
    for (auto _ : state) {
        for (int v = 0; v < mesh.vertexCount; ++v) {
            mesh.vertices[v].normal = {0.0f, 0.0f, 0.0f};
            mesh.vertices[v].counter = 0;
            mesh.vertices[v].smooth = 1;
        }
        for (int f = 0; f < mesh.faceCount; ++f) mesh.AddFaceNormal(mesh.faces[f]);
        benchmark::DoNotOptimize(mesh.vertices[0].normal);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    mesh.Free();
}
// 65,535 takes some 40 s an iteration: run it with --benchmark_filter=.
BENCHMARK(BM_TestingEveryVertex)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TestingEveryVertex)
    ->Name("BM_TestingEveryVertex_Full")
    ->Arg(65535)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
