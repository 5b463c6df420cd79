// What a mesh's faces ask of the rasteriser, which bounds what a frame of
// the menus or of the round asks of it: each face clipped to the depth
// range and to the viewport, its pixels, the triangles it reaches the
// rasteriser as, the 64 x 64 tiles under their boxes and those their edges
// cross. Through the identity, clip space is the screen itself (w = 1): x
// and y from -1 to 1 across the viewport, depth z from 0 to 1. Through a
// perspective projection w is the depth, and each corner is divided by it.
// The viewports are wider than tall, so that a width taken for a height
// shows.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Mesh.h"

namespace {

struct Triangle {
    float corners[3][3];
};

void Fill(Mesh* mesh, const std::vector<Triangle>& triangles) {
    mesh->Allocate(int(triangles.size()) * 3, int(triangles.size()));
    for (size_t t = 0; t < triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const float* p = triangles[t].corners[k];
            mesh->vertices[t * 3 + k].position.Set(p[0], p[1], p[2]);
            mesh->faces[t].indices[k] = int(t * 3 + k);
        }
    }
}

// Direct3D's left-handed perspective of a 90 degree view both ways, depth
// 1 to 100: w is the point's depth z.
Matrix Perspective() {
    Matrix m;
    for (float& e : m.m) e = 0.0f;
    m.m[0] = 1.0f;
    m.m[5] = 1.0f;
    m.m[10] = 100.0f / 99.0f;
    m.m[11] = 1.0f;
    m.m[14] = -100.0f / 99.0f;
    return m;
}

struct WorkRow {
    const char* what;
    bool perspective;  // else the identity, into 200 x 100
    Triangle triangle;
    double pixels;
    long triangles, tiles, edgeTiles, cut;
    double cost;  // in pixels' worth, written out below
};

// Into 200 x 100 through the identity (4 x 2 tiles), into 320 x 100
// through the perspective (5 x 2 tiles). No corner lies on a tile's edge,
// where a rounding would move it into the next. Each row's cost is summed
// by hand from the weights llvmpipe was measured at (bench_round_fill): its
// pixels, 47 for each triangle, half a pixel for each tile under a
// triangle's box, 44 for each edge tile and 1,400 for a face a depth plane
// cuts. Half the screen through the identity so costs 10,000 + 47 + 8 / 2 +
// 4 x 44 = 10,227.
// clang-format off
const WorkRow kRows[] = {
    // what, perspective, corners, pixels, triangles, tiles, edge tiles, cut, cost
    {"half the screen", false, {{{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}}}, 10000.0, 1, 8, 4, 0, 10227.0},
    {"past every edge, clipped to the screen", false, {{{-9, -9, 0.5f}, {9, -9, 0.5f}, {0, 9, 0.5f}}}, 20000.0, 1, 8, 4, 0, 20227.0},
    {"off the screen", false, {{{2, 2, 0.5f}, {3, 2, 0.5f}, {2, 3, 0.5f}}}, 0.0, 0, 0, 0, 0, 0.0},
    {"beyond the far plane", false, {{{-1, -1, 2}, {1, -1, 2}, {-1, 1, 2}}}, 0.0, 0, 0, 0, 0, 0.0},
    {"behind the near plane", false, {{{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}}}, 0.0, 0, 0, 0, 0, 0.0},
    // Depth runs with y: the part above the middle line is kept, a
    // triangle still, over the first two tiles of the top row.
    {"through the near plane", false, {{{-1, -1, -1}, {1, -1, -1}, {-1, 1, 1}}}, 2500.0, 1, 2, 1, 1, 3992.0},
    // Depth runs against y, past the far plane below the middle line: the
    // same triangle is kept.
    {"through the far plane", false, {{{-1, -1, 2}, {1, -1, 2}, {-1, 1, 0}}}, 2500.0, 1, 2, 1, 1, 3992.0},
    {"either way round", false, {{{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}}}, 10000.0, 1, 8, 4, 0, 10227.0},
    // Along the bottom rows: its box lies in one row of tiles.
    {"a sliver along the width", false, {{{-1, -0.9f, 0.5f}, {1, -0.9f, 0.5f}, {1, -0.88f, 0.5f}}}, 100.0, 1, 4, 3, 0, 281.0},
    {"a speck inside one tile", false, {{{-0.5f, 0.5f, 0.5f}, {-0.45f, 0.5f, 0.5f}, {-0.5f, 0.55f, 0.5f}}}, 6.25, 1, 1, 0, 0, 53.75},
    // The same half screen at depth 2 and at depth 50: only the division
    // by w brings its corners to the screen's edges.
    {"half the screen at depth 2", true, {{{-2, -2, 2}, {2, -2, 2}, {-2, 2, 2}}}, 16000.0, 1, 10, 5, 0, 16272.0},
    {"half the screen at depth 50", true, {{{-50, -50, 50}, {50, -50, 50}, {-50, 50, 50}}}, 16000.0, 1, 10, 5, 0, 16272.0},
    {"a quarter of the width at depth 4", true, {{{-4, -4, 4}, {-2, -4, 4}, {-4, 4, 4}}}, 4000.0, 1, 4, 2, 0, 4137.0},
    {"past the sides at depth 2", true, {{{-6, -6, 2}, {6, -6, 2}, {0, 6, 2}}}, 32000.0, 1, 10, 5, 0, 32272.0},
    {"a corner that is not a number", true, {{{NAN, -2, 2}, {2, -2, 2}, {-2, 2, 2}}}, 0.0, 0, 0, 0, 0, 0.0},
    {"behind the eye", true, {{{-2, -2, -2}, {2, -2, -2}, {-2, 2, -2}}}, 0.0, 0, 0, 0, 0, 0.0},
    {"past the far plane", true, {{{-200, -200, 200}, {200, -200, 200}, {-200, 200, 200}}}, 0.0, 0, 0, 0, 0, 0.0},
    // Cut at depth 1 into a polygon of four corners, (-1, -1), (1, -1),
    // (0, 0) and (-3, 0) on the screen from -1 to 1: the rasteriser takes
    // it as two triangles, one over every tile, one over the first three
    // columns of them.
    {"through the near plane at depth 1", true, {{{-3, -3, 3}, {3, -3, 3}, {-3, 3, -1}}}, 12000.0, 2, 16, 8, 1, 13854.0},
    // Cut at depth 100 halfway up its left edge and its slanting one: on
    // the screen (0, 100), (320, 100), (80, 25) and (0, 25), two triangles,
    // over 5 x 2 tiles and 2 x 2 of them.
    {"through the far plane at depth 100", true, {{{-50, -50, 50}, {50, -50, 50}, {-150, 150, 150}}}, 15000.0, 2, 14, 7, 1, 16809.0},
};
// clang-format on

void PrintTo(const WorkRow& row, std::ostream* out) { *out << row.what; }

class FaceWorkOfOneFace : public testing::TestWithParam<WorkRow> {};

TEST_P(FaceWorkOfOneFace, CountsWhatTheRasteriserIsAsked) {
    const WorkRow& row = GetParam();
    const Matrix toClip = row.perspective ? Perspective() : Matrix();
    const float width = row.perspective ? 320.0f : 200.0f;
    const float height = 100.0f;
    Mesh mesh;
    Fill(&mesh, {row.triangle});
    const FaceWork work = mesh.FrameWork(toClip, width, height);
    EXPECT_NEAR(work.pixels, row.pixels, 0.5);
    EXPECT_EQ(work.triangles, row.triangles);
    EXPECT_EQ(work.tiles, row.tiles);
    EXPECT_EQ(work.edgeTiles, row.edgeTiles);
    EXPECT_EQ(work.cut, row.cut);
    EXPECT_NEAR(work.Cost(), row.cost, 0.5);
    EXPECT_NEAR(mesh.FrameCost(toClip, width, height), row.cost, 0.5);
    EXPECT_NEAR(Mesh::CornersFrameCost(mesh.FaceCorners(), toClip, width, height, HUGE_VAL, nullptr), row.cost, 0.5)
        << "from the packed corners";
    mesh.Free();
}

INSTANTIATE_TEST_SUITE_P(Faces, FaceWorkOfOneFace, testing::ValuesIn(kRows));

// A pixel under several faces counts once for each: three half-screen
// faces cost three times one, and the first two of them fit in 2.5 times.
TEST(MeshScreenArea, OverlappingFacesCountEachAndTheFirstThatFitAreCounted) {
    const Triangle half = {{{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}}};
    const Matrix identity;
    Mesh one;
    Fill(&one, {half});
    const double face = one.FrameCost(identity, 200.0f, 100.0f);
    one.Free();
    ASSERT_GT(face, 10000.0);
    Mesh mesh;
    Fill(&mesh, {half, half, half});
    EXPECT_NEAR(mesh.FrameCost(identity, 200.0f, 100.0f), 3.0 * face, 1.0);
    // A walk told to stop past 1.4 faces stops at the face that passes it.
    EXPECT_NEAR(mesh.FrameCost(identity, 200.0f, 100.0f, 1.4 * face), 2.0 * face, 1.0);
    EXPECT_EQ(mesh.FacesWithinFrameCost(identity, 200.0f, 100.0f, 2.5 * face), 2);
    EXPECT_EQ(mesh.FacesWithinFrameCost(identity, 200.0f, 100.0f, face - 1.0), 0);
    EXPECT_EQ(mesh.FacesWithinFrameCost(identity, 200.0f, 100.0f, 1e9), 3);
    mesh.Free();
}

// The packed corners a scene model walks each frame answer as the mesh does,
// a face whose index lies outside the mesh included: it costs nothing and
// keeps its place in the order.
TEST(MeshScreenArea, PackedCornersCountAsTheMeshAndKeepAnInvalidFacesPlace) {
    const Triangle half = {{{-2, -2, 2}, {2, -2, 2}, {-2, 2, 2}}};
    const Matrix toClip = Perspective();
    Mesh one;
    Fill(&one, {half});
    const double face = one.FrameCost(toClip, 320.0f, 100.0f);
    one.Free();
    Mesh mesh;
    Fill(&mesh, {half, half, half});
    mesh.faces[1].indices[2] = 99;
    const std::vector<Vector3> corners = mesh.FaceCorners();
    ASSERT_EQ(corners.size(), 9u);
    int within = -1;
    EXPECT_NEAR(Mesh::CornersFrameCost(corners, toClip, 320.0f, 100.0f, HUGE_VAL, &within), 2.0 * face, 1.0);
    EXPECT_EQ(within, 3);
    EXPECT_NEAR(Mesh::CornersFrameCost(corners, toClip, 320.0f, 100.0f, 1.4 * face, &within), 2.0 * face, 1.0);
    EXPECT_EQ(within, 2);
    EXPECT_EQ(mesh.FacesWithinFrameCost(toClip, 320.0f, 100.0f, 1.4 * face), 2);
    mesh.Free();
}

}  // namespace
