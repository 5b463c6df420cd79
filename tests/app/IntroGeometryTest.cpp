// The intro logo's geometry: shapes read from outlines, swept into tubes.
#include <algorithm>
#include <array>
#include <cmath>

#include "GameTestSupport.h"
#include "IntroLogo.h"

namespace {

using Points = std::vector<std::array<float, 2>>;

class IntroGeometry : public testing::Test {
protected:
    void TearDown() override {
        if (mesh != nullptr) {
            mesh->Free();
            delete mesh;
        }
        IntroLogo::FreeShapes();
    }
    void AddShape(const Points& points) {
        IntroShape* shape = IntroShapes.AddShape();
        for (const auto& p : points) shape->AddPoint(p[0], p[1], 0.0f);
    }
    void Build(float radius = 0.05f) { mesh = IntroLogo::BuildTubeMesh(radius); }
    // The largest distance of the material's vertices from the z = 0 plane:
    // the tube's radius for a shape in that plane.
    float Thickness(int material) const {
        float most = 0.0f;
        for (int f = 0; f < mesh->faceCount; ++f) {
            if (mesh->faces[f].material != material) continue;
            for (int k = 0; k < 3; ++k)
                most = std::max(most, std::fabs(mesh->vertices[mesh->faces[f].indices[k]].position.z));
        }
        return most;
    }
    Mesh* mesh = nullptr;
};

TEST_F(IntroGeometry, AnOpenShapeOfTwoPointsHasItsCapsAndBody) {
    AddShape({{0.0f, 0.0f}, {0.5f, 0.0f}});
    Build();
    EXPECT_EQ(mesh->vertexCount, 8 * 2 + 50);
    EXPECT_EQ(mesh->faceCount, 16 * 2 + 96);
    // The end cap ends in a point one radius beyond the last point.
    float farthest = -1.0f;
    for (int v = 0; v < mesh->vertexCount; ++v) farthest = std::max(farthest, mesh->vertices[v].position.x);
    EXPECT_NEAR(farthest, 0.55f, 1e-5f);
    for (int f = 0; f < mesh->faceCount; ++f) {
        ASSERT_EQ(mesh->faces[f].material, 0);
        for (int k = 0; k < 3; ++k) ASSERT_LT(mesh->faces[f].indices[k], mesh->vertexCount);
    }
}

TEST_F(IntroGeometry, AClosedShapeDropsItsRepeatedPointAndHasNoCaps) {
    // A square of four corners, its first point repeated at the end, and a
    // point repeated in the middle that is dropped too.
    AddShape({{0, 0}, {0.5f, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}});
    Build();
    EXPECT_EQ(mesh->vertexCount, 8 * 4);
    EXPECT_EQ(mesh->faceCount, 16 * 4);
    EXPECT_NEAR(Thickness(1), 0.5f * 0.05f, 1e-5f);
}

TEST_F(IntroGeometry, MaterialsAndRadiiFollowTheShapesOrder) {
    const Points square{{0, 0}, {0.2f, 0}, {0.2f, 0.2f}, {0, 0.2f}, {0, 0}};
    const Points stroke{{0, 0}, {0.3f, 0}};
    AddShape(square);                              // 1: first closed shape, material 1, half radius
    for (int i = 0; i < 4; ++i) AddShape(stroke);  // 2..5: material 0
    AddShape(square);                              // 6: second closed shape, material 2, 0.7 radius
    AddShape(stroke);                              // 7: open after the fifth shape, material 2
    Build(0.1f);
    int faces[3] = {};
    for (int f = 0; f < mesh->faceCount; ++f) ++faces[mesh->faces[f].material];
    EXPECT_EQ(faces[0], 4 * (16 * 2 + 96));
    EXPECT_EQ(faces[1], 16 * 4);
    EXPECT_EQ(faces[2], 16 * 4 + 16 * 2 + 96);
    EXPECT_NEAR(Thickness(1), 0.05f, 1e-5f);
    EXPECT_NEAR(Thickness(0), 0.1f, 1e-5f);
    // Material 2 holds both the 0.07 ring and the 0.1 stroke.
    EXPECT_NEAR(Thickness(2), 0.1f, 1e-5f);
}

TEST_F(IntroGeometry, TheShippedOutlineReadsIntoEightShapesTheFirstClosed) {
    IntroLogo::BuildShapes();
    ASSERT_EQ(IntroShapes.count, 8);
    int expectedVertices = 0;
    int index = 0;
    for (IntroShape* shape = IntroShapes.first; shape != nullptr; shape = shape->next, ++index) {
        EXPECT_EQ(shape->closed, index == 0 ? 1 : 0);
        expectedVertices += shape->closed ? 8 * (shape->count - 1) : 8 * shape->count + 50;
    }
    Build();
    EXPECT_EQ(mesh->vertexCount, expectedVertices);
    EXPECT_LE(mesh->vertexCount, 10000);
    // Smooth normals of unit length on every vertex.
    for (int v = 0; v < mesh->vertexCount; ++v) {
        const Vector3& n = mesh->vertices[v].normal;
        ASSERT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1.0f, 1e-3f);
    }
}

TEST_F(IntroGeometry, SeekingStopsAtEitherEnd) {
    AddShape({{1, 0}, {2, 0}, {3, 0}});
    IntroShape* shape = IntroShapes.first;
    EXPECT_FLOAT_EQ(shape->SeekPoint(1)->x, 2.0f);
    EXPECT_FLOAT_EQ(shape->SeekPoint(9)->x, 3.0f);
    EXPECT_FLOAT_EQ(shape->SeekPoint(0)->x, 1.0f);
    IntroShape* empty = IntroShapes.AddShape();
    EXPECT_EQ(empty->SeekPoint(0), nullptr);
}

TEST_F(IntroGeometry, TheFramesAreOrthonormalAcrossTheDirection) {
    const Matrix two = IntroLogo::FrameFromTwoPoints({0, 0, 0}, {0, 2, 0}, {5, 6, 0});
    // Direction +y, first axis (-1, 0, 0), second axis +z, origin as given.
    EXPECT_FLOAT_EQ(two.m[8], 0.0f);
    EXPECT_FLOAT_EQ(two.m[9], 1.0f);
    EXPECT_FLOAT_EQ(two.m[0], -1.0f);
    EXPECT_FLOAT_EQ(two.m[6], 1.0f);
    EXPECT_FLOAT_EQ(two.m[12], 5.0f);
    const Matrix three = IntroLogo::FrameFromThreePoints({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    // The bisecting direction at the corner, origin at the corner.
    EXPECT_NEAR(three.m[8], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(three.m[9], std::sqrt(0.5f), 1e-6f);
    EXPECT_FLOAT_EQ(three.m[12], 1.0f);
}

}  // namespace
