#include "Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "MeshFixtures.h"

namespace {

void ExpectVectorNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Unit normal of a triangle along (c - a) x (b - a), in double precision.
Vector3 ReferenceNormal(const Vector3& a, const Vector3& b, const Vector3& c) {
    double ex = c.x - a.x, ey = c.y - a.y, ez = c.z - a.z;
    double fx = b.x - a.x, fy = b.y - a.y, fz = b.z - a.z;
    double nx = ey * fz - ez * fy, ny = ez * fx - ex * fz, nz = ex * fy - ey * fx;
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    return {static_cast<float>(nx / length), static_cast<float>(ny / length), static_cast<float>(nz / length)};
}

TEST(MeshNormalsTest, SingleFaceNormals) {
    const Vector3 zero = {0, 0, 0};
    struct Case {
        const char* what;
        Vector3 a, b, c;
        bool formed;
        Vector3 expected;
    } cases[] = {
        {"unit triangle faces -z", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true, {0, 0, -1}},
        {"reversed winding faces +z", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, true, {0, 0, 1}},
        {"sliver: corners 0 and 1 0.0005 apart, corner 2 answers",
         {0, 0, 0},
         {0.0005f, 0, 0},
         {0, 0, 1},
         true,
         ReferenceNormal({0, 0, 0}, {0.0005f, 0, 0}, {0, 0, 1})},
        {"all corners within 0.001", {0, 0, 0}, {0.0004f, 0, 0}, {0, 0.0004f, 0}, false, zero},
        {"collinear corners", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, false, zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedMesh mesh({c.a, c.b, c.c}, {{0, 1, 2}});
        mesh.faces[0].normal.Set(7, 7, 7);
        mesh.ComputeNormals(-1);
        ExpectVectorNear(mesh.faces[0].normal, c.expected);
        for (int v = 0; v < 3; ++v) {
            ExpectVectorNear(mesh.vertices[v].normal, c.expected);
            EXPECT_EQ(mesh.vertices[v].counter, c.formed ? 1 : 0);
        }
    }
}

TEST(MeshNormalsTest, ComputeFaceNormalFallsBackCornerByCorner) {
    // Corner 0 sees a short edge; corner 1 too; corner 2 is the one that works.
    OwnedMesh sliver({{0, 0, 0}, {0.0005f, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
    EXPECT_TRUE(sliver.ComputeFaceNormal(sliver.faces[0]));
    ExpectVectorNear(sliver.faces[0].normal, {0, 1, 0});
    // An edge of exactly 0.001 is long enough (0.001 is not below 0.001).
    OwnedMesh edge({{0, 0, 0}, {0.001f, 0, 0}, {0, 0.001f, 0}}, {{0, 1, 2}});
    EXPECT_TRUE(edge.ComputeFaceNormal(edge.faces[0]));
    ExpectVectorNear(edge.faces[0].normal, {0, 0, -1});
    OwnedMesh tiny({{0, 0, 0}, {0.0009f, 0, 0}, {0, 0.0009f, 0}}, {{0, 1, 2}});
    tiny.faces[0].normal.Set(1, 2, 3);
    EXPECT_FALSE(tiny.ComputeFaceNormal(tiny.faces[0]));
    ExpectVectorNear(tiny.faces[0].normal, {1, 2, 3}, 0);  // nothing written on failure
}

// Two faces at a right angle meeting along x = 0; vertices 1 and 4 sit at the
// same place with different texture coordinates (a seam).
OwnedMesh* NewSeamMesh(float seamOffset = 0) {
    return new OwnedMesh({{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 1, seamOffset}, {0, 0, -1}},
                         {{0, 1, 2}, {3, 5, 4}});
}

TEST(MeshNormalsTest, PerIndexNormalsKeepSeamsSplitAndSmoothNormalsWeldThem) {
    std::unique_ptr<OwnedMesh> mesh(NewSeamMesh());
    const Vector3 first = ReferenceNormal({0, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    const Vector3 second = ReferenceNormal({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    ASSERT_NEAR(Dot(first, second), 0.0f, 1e-6f);

    mesh->ComputeNormals(-1);
    ExpectVectorNear(mesh->vertices[1].normal, first);
    ExpectVectorNear(mesh->vertices[4].normal, second);

    mesh->ComputeSmoothNormals();
    Vector3 sum = first + second;
    sum.Normalize();
    ExpectVectorNear(mesh->vertices[1].normal, sum);
    ExpectVectorNear(mesh->vertices[4].normal, sum);
    ExpectVectorNear(mesh->vertices[0].normal, sum);
    ExpectVectorNear(mesh->vertices[2].normal, first);
    ExpectVectorNear(mesh->faces[1].normal, second);
    EXPECT_EQ(mesh->vertices[1].counter, 2);
}

TEST(MeshNormalsTest, SmoothNormalsWeldOnlyWithinAHundredThousandth) {
    std::unique_ptr<OwnedMesh> mesh(NewSeamMesh(0.0005f));
    mesh->ComputeSmoothNormals();
    ExpectVectorNear(mesh->vertices[1].normal, ReferenceNormal({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}), 1e-3f);
    EXPECT_EQ(mesh->vertices[1].counter, 1);
}

TEST(MeshNormalsTest, MaterialSelectionLeavesOtherVerticesOnlyRenormalised) {
    // Face 0 (material 1) uses 0, 1, 2; face 1 (material 2) uses 3, 4, 5.
    OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {5, 1, 0}, {5, 0, 1}}, {{0, 1, 2, 1}, {3, 4, 5, 2}});
    for (int v = 3; v < 6; ++v) mesh.vertices[v].normal.Set(0, 3, 4);
    mesh.faces[1].normal.Set(1, 0, 0);
    mesh.ComputeNormals(1);
    ExpectVectorNear(mesh.vertices[0].normal, {0, 0, -1});
    for (int v = 3; v < 6; ++v) ExpectVectorNear(mesh.vertices[v].normal, {0, 0.6f, 0.8f});
    ExpectVectorNear(mesh.faces[1].normal, {1, 0, 0}, 0);  // not that material's face
}

TEST(MeshNormalsTest, VertexUsedByNoFaceEndsWithZeroNormal) {
    OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 3}}, {{0, 1, 2}});
    mesh.vertices[3].normal.Set(1, 0, 0);
    mesh.ComputeNormals(-1);
    ExpectVectorNear(mesh.vertices[3].normal, {0, 0, 0}, 0);
    mesh.vertices[3].normal.Set(1, 0, 0);
    mesh.ComputeSmoothNormals();
    ExpectVectorNear(mesh.vertices[3].normal, {0, 0, 0}, 0);
}

// A closed, irregular solid: the per-index normals equal the normalised sum of
// the unit normals of the faces each vertex belongs to, computed independently.
TEST(MeshNormalsTest, PerIndexNormalsMatchAnIndependentSum) {
    OwnedMesh mesh({{0, 0, 0}, {2, 0.1f, 0}, {0.3f, 1.7f, 0.2f}, {0.4f, 0.5f, 1.9f}, {1.2f, 1.1f, 1.3f}},
                   {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 4}, {1, 4, 2}, {2, 4, 3}});
    std::vector<Vector3> expected(5);
    for (int f = 0; f < mesh.faceCount; ++f) {
        const int* i = mesh.faces[f].indices;
        Vector3 n =
            ReferenceNormal(mesh.vertices[i[0]].position, mesh.vertices[i[1]].position, mesh.vertices[i[2]].position);
        for (int k = 0; k < 3; ++k) expected[i[k]] = expected[i[k]] + n;
    }
    mesh.ComputeNormals(-1);
    for (int v = 0; v < 5; ++v) {
        Vector3 e = expected[v];
        e.Normalize();
        ExpectVectorNear(mesh.vertices[v].normal, e);
    }
}

// Frames are welded at 0.001 through the coincident table, which is built once
// from the positions the mesh holds when the computation starts; the final
// pass over the mesh's own positions welds at 0.00001. Vertices 1 and 4 lie
// 0.0005 apart in the mesh and frame 0, 0.002 apart in frame 1.
TEST(MeshNormalsTest, FrameNormalsWeldThroughTheCoincidentTable) {
    std::unique_ptr<OwnedMesh> mesh(NewSeamMesh(0.0005f));
    mesh->frameCount = 2;
    for (int i = 0; i < 2; ++i) {
        mesh->frames[i] = new MeshFrame[6]();
        for (int v = 0; v < 6; ++v) {
            Vector3 p = mesh->vertices[v].position;
            mesh->frames[i][v].position = (i == 0) ? p : p * 4.0f;
        }
    }
    const Vector3 first = ReferenceNormal({0, 0, 0}, {0, 1, 0}, {-1, 0, 0});
    Vector3 sum = first + ReferenceNormal({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
    sum.Normalize();

    mesh->ComputeSmoothNormals();
    EXPECT_EQ(mesh->coincidentTable, nullptr);
    ExpectVectorNear(mesh->frames[0][1].normal, sum, 1e-3f);
    ExpectVectorNear(mesh->frames[0][4].normal, sum, 1e-3f);
    ExpectVectorNear(mesh->frames[1][1].normal, sum, 1e-3f);
    // The positions are left at the last frame's.
    ExpectVectorNear(mesh->vertices[5].position, {0, 0, -4}, 0);
    EXPECT_EQ(mesh->vertices[1].counter, 1);

    // Now the mesh holds frame 1's positions, and the new table welds nothing.
    mesh->ComputeNormals(-1);
    EXPECT_EQ(mesh->coincidentTable, nullptr);
    ExpectVectorNear(mesh->frames[0][1].normal, first, 1e-3f);
}

TEST(MeshNormalsTest, CoincidentRowsHoldAtMostThirtyOneVertices) {
    // Forty vertices at one point: the row has room for 31 and its -1.
    OwnedMesh mesh;
    mesh.Allocate(42, 1);
    mesh.vertices[40].position.Set(1, 0, 0);
    mesh.vertices[41].position.Set(0, 1, 0);
    mesh.faces[0].indices[0] = 0;
    mesh.faces[0].indices[1] = 40;
    mesh.faces[0].indices[2] = 41;
    mesh.ResolveFacePointers();
    mesh.frameCount = 1;
    mesh.frames[0] = new MeshFrame[42]();
    for (int v = 0; v < 42; ++v) mesh.frames[0][v].position = mesh.vertices[v].position;

    mesh.BuildCoincidentTable();
    ASSERT_NE(mesh.coincidentTable, nullptr);
    const int* row = mesh.coincidentTable;
    for (int e = 0; e < 31; ++e) EXPECT_EQ(row[e], e);
    EXPECT_EQ(row[31], -1);
    const int* lonely = mesh.coincidentTable + 40 * Mesh::kCoincidentRow;
    EXPECT_EQ(lonely[0], 40);
    EXPECT_EQ(lonely[1], -1);
    std::free(mesh.coincidentTable);
    mesh.coincidentTable = nullptr;

    mesh.ComputeSmoothNormals();
    ExpectVectorNear(mesh.frames[0][0].normal, {0, 0, -1});
    ExpectVectorNear(mesh.frames[0][30].normal, {0, 0, -1});
}

}  // namespace
