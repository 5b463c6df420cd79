#include "Mesh.h"

#include <gtest/gtest.h>

#include "MeshFixtures.h"

namespace {

void ExpectVectorNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Computes the normals and places the mesh; the menus pass the identity as
// normal matrix, so a stored normal is used untransformed.
void PlaceTriangles(OwnedMesh& mesh, const Matrix& world, const Matrix& normalMatrix = Matrix()) {
    mesh.ComputeNormals(-1);
    mesh.TransformToWorld(&world, &normalMatrix);
}

TEST(MeshIntersectTest, SegmentAgainstOneFace) {
    struct Case {
        const char* what;
        Vector3 p0, p1;
        bool hit;
        float t;
        Vector3 point;
    } cases[] = {
        {"through the interior", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, true, 0.5f, {0.25f, 0.25f, 0}},
        {"from the other side", {0.25f, 0.25f, 3}, {0.25f, 0.25f, -1}, true, 0.75f, {0.25f, 0.25f, 0}},
        {"slanted", {0, 0, -1}, {0.5f, 0.5f, 1}, true, 0.5f, {0.25f, 0.25f, 0}},
        {"beside the face", {2, 2, -1}, {2, 2, 1}, false, 0, {}},
        {"beyond the hypotenuse", {0.6f, 0.6f, -1}, {0.6f, 0.6f, 1}, false, 0, {}},
        {"starting on the plane", {0.25f, 0.25f, 0}, {0.25f, 0.25f, 1}, false, 0, {}},
        {"ending on the plane", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 0}, false, 0, {}},
        {"lying in the plane", {-1, 0.25f, 0}, {2, 0.25f, 0}, false, 0, {}},
        {"stopping short of the plane", {0.25f, 0.25f, -2}, {0.25f, 0.25f, -1}, false, 0, {}},
        {"through a point on an edge", {0.5f, 0, -1}, {0.5f, 0, 1}, true, 0.5f, {0.5f, 0, 0}},
        {"through a corner", {1, 0, -1}, {1, 0, 1}, true, 0.5f, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        PlaceTriangles(mesh, Matrix());
        ASSERT_EQ(c.hit, mesh.IntersectSegmentFace(c.p0, c.p1, mesh.faces[0]));
        if (!c.hit) continue;
        EXPECT_NEAR(mesh.hitT, c.t, 1e-6f);
        ExpectVectorNear(mesh.hitPoint, c.point);
        ExpectVectorNear(mesh.hitNormal, {0, 0, -1});
    }
}

TEST(MeshIntersectTest, FaceWithZeroNormalIsNeverHit) {
    OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    Matrix identity;
    mesh.TransformToWorld(&identity, &identity);  // normals still zero
    EXPECT_FALSE(mesh.IntersectSegment({0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}));
}

// The first face in face order beyond the reference wins, not the nearest.
TEST(MeshIntersectTest, FirstFaceBeyondTheReferenceIsReported) {
    OwnedMesh mesh({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}, {0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, {{0, 1, 2}, {3, 4, 5}});
    PlaceTriangles(mesh, Matrix());
    const Vector3 p0 = {0.25f, 0.25f, 0}, p1 = {0.25f, 0.25f, 10};

    EXPECT_TRUE(mesh.IntersectSegment(p0, p1, p0));
    EXPECT_EQ(mesh.hitFace, 0);
    EXPECT_NEAR(mesh.hitT, 0.5f, 1e-6f);

    EXPECT_TRUE(mesh.IntersectSegment(p0, p1, {0.25f, 0.25f, 3}));
    EXPECT_EQ(mesh.hitFace, 0);

    EXPECT_TRUE(mesh.IntersectSegment(p0, p1, {0.25f, 0.25f, 1}));
    EXPECT_EQ(mesh.hitFace, 0);

    // Both crossings are nearer than the reference: no result, but the last
    // face crossed stays recorded.
    EXPECT_FALSE(mesh.IntersectSegment(p0, p1, {0.25f, 0.25f, 6}));
    EXPECT_EQ(mesh.hitFace, 1);
    ExpectVectorNear(mesh.hitPoint, {0.25f, 0.25f, 2});
}

TEST(MeshIntersectTest, MissLeavesTheHitRecordAlone) {
    OwnedMesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    PlaceTriangles(mesh, Matrix());
    ASSERT_TRUE(mesh.IntersectSegment({0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}));
    EXPECT_FALSE(mesh.IntersectSegment({5, 5, -1}, {5, 5, 1}, {5, 5, -1}));
    EXPECT_EQ(mesh.hitFace, 0);
    ExpectVectorNear(mesh.hitPoint, {0.25f, 0.25f, 0});

    OwnedMesh empty;
    EXPECT_FALSE(empty.IntersectSegment({0, 0, -1}, {0, 0, 1}, {0, 0, -1}));
    EXPECT_EQ(empty.hitFace, -1);
}

// A widget's mesh placed by its world matrix and picked along a ray that
// reaches far before and behind the point, as the menus do.
TEST(MeshIntersectTest, PicksThePlacedMesh) {
    OwnedMesh quad({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    Matrix turn;
    turn.RotateDeg(0, 90, 0);  // the quad now faces along x
    Matrix world = turn;
    world.Translate(10, 0, 0);
    PlaceTriangles(quad, world, turn);

    const Vector3 start = {-9990, 0.5f, 0.25f}, end = {10010, 0.5f, 0.25f};
    EXPECT_TRUE(quad.IntersectSegment(start, end, start));
    ExpectVectorNear(quad.hitPoint, {10, 0.5f, 0.25f}, 1e-3f);
    const Vector3 aside = {-9990, 0.5f, 3}, asideEnd = {10010, 0.5f, 3};
    EXPECT_FALSE(quad.IntersectSegment(aside, asideEnd, aside));
}

}  // namespace
