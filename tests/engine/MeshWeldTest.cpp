// Smooth normals welded through the grid give, to the bit, what the rule
// they keep gives when every vertex is tested against every face's corners
// (SmoothNormalsOracle.h): a vertex within 0.00001 of one of a face's corners
// takes the face's unit normal once, the sums running in face order. The
// cases put positions where a grid goes wrong: either side of a cell's edge,
// just inside and just outside the distance, far out where floats are
// sparse, on -0 and +0, and at infinities and NaNs.
#include "Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "MeshFixtures.h"
#include "SmoothNormalsOracle.h"

namespace {

constexpr float kWeld = 0.00001f;
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

using smoothnormals::SameBits;

// The mesh of positions and triangles, its faces pointing at their vertices.
void FillFromLists(OwnedMesh& mesh, const std::vector<Vector3>& positions, const std::vector<Triangle>& triangles) {
    mesh.Allocate(int(positions.size()), int(triangles.size()));
    for (size_t v = 0; v < positions.size(); ++v) mesh.vertices[v].position = positions[v];
    for (size_t f = 0; f < triangles.size(); ++f) {
        mesh.faces[f].indices[0] = triangles[f].a;
        mesh.faces[f].indices[1] = triangles[f].b;
        mesh.faces[f].indices[2] = triangles[f].c;
    }
    mesh.ResolveFacePointers();
}

void ExpectWeldedAsEveryVertexTested(const std::vector<Vector3>& positions, const std::vector<Triangle>& triangles) {
    OwnedMesh mesh;
    FillFromLists(mesh, positions, triangles);
    const smoothnormals::Normals expected = smoothnormals::TestingEveryVertex(mesh);
    ASSERT_EQ(mesh.ComputeSmoothNormals(), 1);
    for (size_t v = 0; v < positions.size(); ++v) {
        const Vector3 &got = mesh.vertices[v].normal, &want = expected.vertex[v];
        EXPECT_TRUE(SameBits(got, want)) << "vertex " << v << ": (" << got.x << ", " << got.y << ", " << got.z
                                         << ") instead of (" << want.x << ", " << want.y << ", " << want.z << ")";
        EXPECT_EQ(mesh.vertices[v].counter, expected.counter[v]) << "vertex " << v;
    }
    for (size_t f = 0; f < triangles.size(); ++f) {
        if (!mesh.FaceIsValid(mesh.faces[f])) continue;
        EXPECT_TRUE(SameBits(mesh.faces[f].normal, expected.face[f])) << "face " << f;
    }
}

// The next float above and below, by `steps` representable values.
float Step(float x, int steps) {
    for (int i = 0; i < steps; ++i) x = std::nextafter(x, kInf);
    for (int i = 0; i > steps; --i) x = std::nextafter(x, -kInf);
    return x;
}

struct WeldCase {
    const char* what;
    std::vector<Vector3> positions;
    std::vector<Triangle> triangles;
};

void PrintTo(const WeldCase& c, std::ostream* out) { *out << c.what; }

// A right-angled corner of two faces whose shared corner is given by two
// vertices: `seam` at the first face and `other` at the second.
WeldCase Corner(const char* what, Vector3 seam, Vector3 other) {
    return {what,
            {seam, seam + Vector3{0, 1, 0}, seam + Vector3{-1, 0, 0}, other, other + Vector3{0, 0, -1},
             other + Vector3{0, 1, 0}},
            {{0, 1, 2}, {3, 4, 5}}};
}

const float kCell = 2.0f * kWeld;  // the grid's cell: a case straddles its edges

const WeldCase kCases[] = {
    Corner("one place held by two vertices (a seam)", {0.3f, 0.2f, 0.1f}, {0.3f, 0.2f, 0.1f}),
    Corner("9 millionths apart along x", {0.5f, 0, 0}, {0.5f + 0.000009f, 0, 0}),
    Corner("11 millionths apart along x", {0.5f, 0, 0}, {0.5f + 0.000011f, 0, 0}),
    Corner("just under the distance on the diagonal", {1, 1, 1}, {1 + 0.0000057f, 1 + 0.0000057f, 1 + 0.0000057f}),
    Corner("just over the distance on the diagonal", {1, 1, 1}, {1 + 0.0000058f, 1 + 0.0000058f, 1 + 0.0000058f}),
    Corner("either side of a cell's edge, 6 millionths apart", {7 * kCell - 0.000003f, 0, 0},
           {7 * kCell + 0.000003f, 0, 0}),
    Corner("either side of a cell's corner on three axes", {-kCell + 0.000001f, -kCell + 0.000001f, -0.000001f},
           {-kCell - 0.000001f, -kCell - 0.000001f, 0.000001f}),
    Corner("-0 and +0", {-0.0f, -0.0f, -0.0f}, {0.0f, 0.0f, 0.0f}),
    Corner("one float apart near 1000", {1000, 1000, 1000}, {Step(1000, 1), 1000, 1000}),
    Corner("one float apart at 1e20, where floats are far apart", {1e20f, 0, 0}, {Step(1e20f, 1), 0, 0}),
    Corner("equal at 3e38, next to the largest float", {3e38f, -3e38f, 3e38f}, {3e38f, -3e38f, 3e38f}),
    Corner("the largest and the lowest float", {std::numeric_limits<float>::max(), 0, 0},
           {std::numeric_limits<float>::lowest(), 0, 0}),
    Corner("denormals apart", {std::numeric_limits<float>::denorm_min(), 0, 0}, {0, 0, 0}),
    Corner("an infinite coordinate", {kInf, 0, 0}, {kInf, 0, 0}),
    Corner("a NaN coordinate", {0, kNaN, 0}, {0, kNaN, 0}),
    Corner("NaN beside a finite place", {0, 0, kNaN}, {0, 0, 0}),
    {"a face with all three corners on one place, and one along a line",
     {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
     {{0, 1, 2}, {3, 4, 5}, {0, 4, 5}}},
    {"a face naming a vertex the mesh lacks", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 7}, {0, 1, 2}, {-1, 0, 1}}},
    {"a vertex no face uses, on a used place", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{0, 1, 2}}},
};

class WeldedNormals : public testing::TestWithParam<WeldCase> {};

TEST_P(WeldedNormals, AreTheSameAsTestingEveryVertex) {
    ExpectWeldedAsEveryVertexTested(GetParam().positions, GetParam().triangles);
}

INSTANTIATE_TEST_SUITE_P(Places, WeldedNormals, testing::ValuesIn(kCases));

// Many faces over clusters of places a few millionths apart, some within
// the distance of each other and some beyond it, in random order: chains
// where a welds with b and b with c, but a not with c.
TEST(WeldedNormalsOfClusters, AreTheSameAsTestingEveryVertex) {
    std::mt19937 random(28);
    std::uniform_real_distribution<float> place(-3.0f, 3.0f);
    std::uniform_int_distribution<int> jitter(-6, 6);
    std::vector<Vector3> centres(60);
    for (Vector3& c : centres) c = {place(random), place(random), place(random)};
    std::vector<Vector3> positions;
    for (int i = 0; i < 1200; ++i) {
        const Vector3& c = centres[size_t(random()) % centres.size()];
        const float d = 0.000002f;
        positions.push_back({c.x + d * jitter(random), c.y + d * jitter(random), c.z + d * jitter(random)});
    }
    std::uniform_int_distribution<int> vertex(0, int(positions.size()) - 1);
    std::vector<Triangle> triangles;
    for (int f = 0; f < 900; ++f) triangles.push_back({vertex(random), vertex(random), vertex(random)});
    ExpectWeldedAsEveryVertexTested(positions, triangles);
}

// 65,535 distinct points within a ten-millionth of one place (floats are
// dense near zero): welding them would add each face's normal to every
// point, points times faces. The mesh is refused at once, its vertex
// normals zero.
TEST(CrowdedPoints, AreRefusedWithZeroNormals) {
    constexpr int kPoints = 65535;
    OwnedMesh mesh;
    mesh.Allocate(kPoints, kPoints);
    for (int v = 0; v < kPoints; ++v) {
        mesh.vertices[v].position = {float(v) * 1e-12f, 0.0f, 0.0f};
        mesh.vertices[v].normal = {1, 1, 1};
    }
    for (int f = 0; f < kPoints; ++f) {
        for (int k = 0; k < 3; ++k) mesh.faces[f].indices[k] = (f + k * 21845) % kPoints;
    }
    mesh.ResolveFacePointers();
    EXPECT_EQ(mesh.ComputeSmoothNormals(), 0);
    for (int v = 0; v < kPoints; v += 997) {
        EXPECT_TRUE(SameBits(mesh.vertices[v].normal, Vector3{0, 0, 0})) << v;
        EXPECT_EQ(mesh.vertices[v].counter, 0) << v;
    }
}

// The same number of points on a grid, split at every other row as a model
// split at its texture seams: welded, and as the oracle welds them.
TEST(AFullSizedGrid, IsWeldedAsEveryVertexTestedOnASample) {
    constexpr int kColumns = 256;
    std::vector<Vector3> positions;
    for (int v = 0; v < 65535; ++v) {
        const int row = v / kColumns;
        positions.push_back({float(v % kColumns) * 0.01f, float(row - row % 2) * 0.01f, 0.0f});
    }
    std::vector<Triangle> triangles;
    for (int f = 0; f < 65535; ++f) {
        const int a = (f / 2) % (65535 - kColumns - 1);
        triangles.push_back(f % 2 ? Triangle{a, a + kColumns + 1, a + kColumns} : Triangle{a, a + 1, a + kColumns + 1});
    }
    OwnedMesh mesh;
    FillFromLists(mesh, positions, triangles);
    ASSERT_EQ(mesh.ComputeSmoothNormals(), 1);
    // The oracle over every face for a sample of vertices.
    for (int v = 0; v < 65535; v += 4099) {
        Vector3 sum{0, 0, 0};
        std::uint16_t counter = 0;
        for (const Triangle& t : triangles) {
            const Vector3 &v0 = positions[t.a], &v1 = positions[t.b], &v2 = positions[t.c];
            const Vector3& p = positions[v];
            if (Distance(p, v0) < kWeld || Distance(p, v1) < kWeld || Distance(p, v2) < kWeld) {
                Vector3 n = Cross(v2 - v0, v1 - v0);
                n.Normalize();
                sum = sum + n;
                ++counter;
            }
        }
        const float length = Length(sum);
        if (length > 0.0f) sum = Vector3{sum.x / length, sum.y / length, sum.z / length};
        EXPECT_TRUE(SameBits(mesh.vertices[v].normal, sum)) << v;
        EXPECT_EQ(mesh.vertices[v].counter, counter) << v;
    }
}

}  // namespace
