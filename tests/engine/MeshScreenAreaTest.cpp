// The screen area a mesh's faces fill, which bounds what a menu frame asks
// of the rasteriser: each face clipped to the depth range and to the
// viewport. Through the identity, clip space is the screen itself: x and y
// from -1 to 1 across a 100 x 100 viewport, depth z from 0 to 1.
#include <gtest/gtest.h>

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

TEST(MeshScreenArea, EachFaceCountsThePixelsItFillsOnScreen) {
    struct Row {
        const char* what;
        Triangle triangle;
        double pixels;
    } rows[] = {
        {"half the screen", {{{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}}}, 5000.0},
        {"past every edge, clipped to the screen", {{{-9, -9, 0.5f}, {9, -9, 0.5f}, {0, 9, 0.5f}}}, 10000.0},
        {"off the screen", {{{2, 2, 0.5f}, {3, 2, 0.5f}, {2, 3, 0.5f}}}, 0.0},
        {"beyond the far plane", {{{-1, -1, 2}, {1, -1, 2}, {-1, 1, 2}}}, 0.0},
        {"behind the near plane", {{{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}}}, 0.0},
        // Depth runs with y: the part above the middle line is kept.
        {"through the near plane", {{{-1, -1, -1}, {1, -1, -1}, {-1, 1, 1}}}, 1250.0},
        {"either way round", {{{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}}}, 5000.0},
    };
    const Matrix identity;
    for (const Row& row : rows) {
        Mesh mesh;
        Fill(&mesh, {row.triangle});
        EXPECT_NEAR(mesh.ScreenArea(identity, 100.0f, 100.0f), row.pixels, 0.5) << row.what;
        EXPECT_NEAR(Mesh::CornersScreenArea(mesh.FaceCorners(), identity, 100.0f, 100.0f, HUGE_VAL, nullptr),
                    row.pixels, 0.5)
            << row.what << ", from the packed corners";
        mesh.Free();
    }
}

// A pixel under several faces counts once for each: three half-screen
// faces fill 15,000 pixels, and the first two of them fit in 12,000.
TEST(MeshScreenArea, OverlappingFacesCountEachAndTheFirstThatFitAreCounted) {
    const Triangle half = {{{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}}};
    Mesh mesh;
    Fill(&mesh, {half, half, half});
    const Matrix identity;
    EXPECT_NEAR(mesh.ScreenArea(identity, 100.0f, 100.0f), 15000.0, 1.0);
    // A walk told to stop past 7,000 stops at the face that passes it.
    EXPECT_NEAR(mesh.ScreenArea(identity, 100.0f, 100.0f, 7000.0), 10000.0, 1.0);
    EXPECT_EQ(mesh.FacesWithinScreenArea(identity, 100.0f, 100.0f, 12000.0), 2);
    EXPECT_EQ(mesh.FacesWithinScreenArea(identity, 100.0f, 100.0f, 4999.0), 0);
    EXPECT_EQ(mesh.FacesWithinScreenArea(identity, 100.0f, 100.0f, 1e9), 3);
    mesh.Free();
}

// The packed corners a scene model walks each frame answer as the mesh does,
// a face whose index lies outside the mesh included: it fills nothing and
// keeps its place in the order.
TEST(MeshScreenArea, PackedCornersCountAsTheMeshAndKeepAnInvalidFacesPlace) {
    const Triangle half = {{{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}}};
    Mesh mesh;
    Fill(&mesh, {half, half, half});
    mesh.faces[1].indices[2] = 99;
    const Matrix identity;
    const std::vector<Vector3> corners = mesh.FaceCorners();
    ASSERT_EQ(corners.size(), 9u);
    int within = -1;
    EXPECT_NEAR(Mesh::CornersScreenArea(corners, identity, 100.0f, 100.0f, HUGE_VAL, &within), 10000.0, 1.0);
    EXPECT_EQ(within, 3);
    EXPECT_NEAR(Mesh::CornersScreenArea(corners, identity, 100.0f, 100.0f, 7000.0, &within), 10000.0, 1.0);
    EXPECT_EQ(within, 2);
    EXPECT_EQ(mesh.FacesWithinScreenArea(identity, 100.0f, 100.0f, 7000.0), 2);
    mesh.Free();
}

}  // namespace
