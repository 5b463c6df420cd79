// Menu models: read once per file and shared, turned from the file's z-up
// frame, and picked by a segment through the pointer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GraphicBase.h"
#include "LightCamera.h"
#include "MenuTestSupport.h"

namespace {

using menutest::PrivateFile;

// Writes small .3ds files, loads them through GraphicBase and checks the model each object ends up
// with. Loaded models live in the global MeshCache, which counts the objects using each one and
// drops it with the last. Since that cache outlives a single test, every test has to leave it
// empty.
class GraphicBaseTest : public ::testing::Test {
protected:
    // The objects are locals of the test body and are destroyed before this runs, so a model still
    // cached here means a reference was not given back.
    void TearDown() override {
        for (const std::string& f : files) std::remove(f.c_str());
        EXPECT_TRUE(MeshCache.empty());
    }
    // A fatal ASSERT can't be used in a function that returns a value, so a failed write is only
    // noted here and the test goes on.
    std::string Box() {
        const std::string path = PrivateFile("box") + ".3ds";
        EXPECT_TRUE(menutest::WriteUnitBox(path));
        files.push_back(path);
        return path;
    }
    std::vector<std::string> files;
};

TEST_F(GraphicBaseTest, ObjectsNamingOneFileShareOneModel) {
    const std::string path = Box();
    // Held by pointer so that the test decides when each object lets go of the model: the count
    // goes from 2 to 1 with the first, and the cache entry goes with the second.
    auto a = std::make_unique<GraphicBase>();
    auto b = std::make_unique<GraphicBase>();
    a->LoadMesh(path.c_str());
    b->LoadMesh(path.c_str());
    ASSERT_NE(a->mesh, nullptr);
    EXPECT_EQ(a->mesh, b->mesh);
    EXPECT_EQ(a->mesh->refCount, 2);
    EXPECT_FLOAT_EQ(a->frontZ, 1.0f);  // largest z 0.5, plus 0.5
    EXPECT_FLOAT_EQ(b->frontZ, 1.0f);
    EXPECT_EQ(MeshCache.size(), 1u);
    a.reset();
    EXPECT_EQ(MeshCache.size(), 1u);
    EXPECT_EQ(b->mesh->refCount, 1);
    b.reset();
    EXPECT_TRUE(MeshCache.empty());
}

TEST_F(GraphicBaseTest, AMissingFileIsReportedAndTriedAgainLater) {
    const std::string path = PrivateFile("late") + ".3ds";
    GraphicBase first;
    testing::internal::CaptureStderr();
    first.LoadMesh(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open 3DS file " + path + " \n");
    EXPECT_EQ(first.mesh, nullptr);
    EXPECT_TRUE(MeshCache.empty());
    // The file appears only after the first load has failed. The second object names the same path
    // and gets a model, so a failure must not be remembered in the cache.
    ASSERT_TRUE(menutest::WriteUnitBox(path));
    files.push_back(path);
    GraphicBase second;
    second.LoadMesh(path.c_str());
    EXPECT_NE(second.mesh, nullptr);
}

TEST_F(GraphicBaseTest, PointsTurnToYUpAndFacesReverseTheirWinding) {
    const std::string path = PrivateFile("tri") + ".3ds";
    files.push_back(path);
    // A file point (x, y, z) becomes (x, z, -y), so (1, 2, 3) turns into (1, 3, -2), and v becomes
    // 1 - v, here 1 - 0.75 = 0.25. That turn is a pure rotation and mirrors nothing; the face
    // order 0, 1, 2 becoming 0, 2, 1 is a step of its own.
    ASSERT_TRUE(
        menutest::WriteModel(path, "TRI", {{1, 2, 3, 0.25f, 0.75f}, {0, 0, 0, 0, 0}, {4, 0, 0, 1, 1}}, {0, 1, 2}));
    GraphicBase g;
    g.LoadMesh(path.c_str());
    ASSERT_NE(g.mesh, nullptr);
    const Mesh& mesh = g.mesh->mesh;
    ASSERT_EQ(mesh.vertexCount, 3);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position.y, 3.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].position.z, -2.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].uv0.u, 0.25f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].uv0.v, 0.25f);
    ASSERT_EQ(mesh.faceCount, 1);
    EXPECT_EQ(mesh.faces[0].indices[0], 0);
    EXPECT_EQ(mesh.faces[0].indices[1], 2);
    EXPECT_EQ(mesh.faces[0].indices[2], 1);
    // Taken from the turned points, whose z values are -2, 0 and 0: 0 + 0.5. The file's own
    // largest z, 3, would have given 3.5.
    EXPECT_FLOAT_EQ(g.frontZ, 0.5f);  // largest z is 0
}

// lib3ds computes each face's normal from the points it names, reading past
// its point list for a point that is not there: such a file never reaches it.
TEST_F(GraphicBaseTest, AFaceNamingAMissingPointRefusesTheFile) {
    const std::string path = PrivateFile("badface") + ".3ds";
    files.push_back(path);
    // Three points allow indices 0 to 2. The first face is good and the second names point 9,
    // which is enough to refuse the whole file. The exact reason is printed first, then the same
    // line a missing file gets.
    ASSERT_TRUE(
        menutest::WriteModel(path, "TRI", {{1, 2, 3, 0, 0}, {0, 0, 0, 0, 0}, {4, 0, 0, 1, 1}}, {0, 1, 2, 0, 1, 9}));
    GraphicBase g;
    testing::internal::CaptureStderr();
    EXPECT_EQ(g.LoadMesh(path.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path + " : byte 58: a face names a point the mesh lacks: not read\n" + "Can't open 3DS file " + path +
                  " \n");
    EXPECT_EQ(g.mesh, nullptr);
    EXPECT_TRUE(MeshCache.empty());
}

TEST_F(GraphicBaseTest, AFileWithoutAnObjectNodeGivesAnEmptyModel) {
    const std::string path = PrivateFile("nonode") + ".3ds";
    files.push_back(path);
    ASSERT_TRUE(
        menutest::WriteModel(path, "LOST", {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}, {0, 1, 2}, false));
    GraphicBase g;
    // With no vertices there is no largest z to work from, so the load must leave this value as it
    // was.
    g.frontZ = 7.0f;
    g.LoadMesh(path.c_str());
    ASSERT_NE(g.mesh, nullptr);
    EXPECT_EQ(g.mesh->mesh.vertexCount, 0);
    EXPECT_FLOAT_EQ(g.frontZ, 7.0f);
    Camera camera;
    const Vector3 point{0, 0, 0};
    const Matrix world;
    EXPECT_FALSE(g.Pick(&world, &point, &camera));
}

TEST_F(GraphicBaseTest, PathsTooLongForTheCacheAreRefused) {
    const std::string path(200, 'm');
    GraphicBase g;
    testing::internal::CaptureStderr();
    g.LoadMesh(path.c_str());
    // The path is reported whole, all 200 characters of it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open 3DS file " + path + " \n");
    EXPECT_EQ(g.mesh, nullptr);
}

TEST_F(GraphicBaseTest, PickingThroughTheBox) {
    const std::string path = Box();
    GraphicBase g;
    g.LoadMesh(path.c_str());
    Camera perspective;
    perspective.channels[kTranslationZ] = 200.0f;
    Camera orthographic;
    orthographic.projection = 1;
    // The box reaches half a unit to each side of its place. A point at x 5 misses it at 0 and
    // hits it once the world matrix has moved it to 5, where it covers 4.5 to 5.5; this shows that
    // picking follows the matrix and not just the model's own points.
    struct Row {
        const Camera* camera;
        Vector3 point;
        float worldX;  // where the box sits
        bool hit;
    } rows[] = {
        {&perspective, {0, 0, 0}, 0.0f, true},   {&perspective, {5, 0, 0}, 0.0f, false},
        {&perspective, {5, 0, 0}, 5.0f, true},   {&orthographic, {0.2f, 0.2f, 0}, 0.0f, true},
        {&orthographic, {2, 0, 0}, 0.0f, false},
    };
    for (const Row& row : rows) {
        // A fresh matrix for each row, so that one row's shift does not carry into the next.
        Matrix world;
        world.Translate(row.worldX, 0.0f, 0.0f);
        EXPECT_EQ(g.Pick(&world, &row.point, row.camera), row.hit) << row.point.x << " box at " << row.worldX;
    }
    // An object that never loaded a model is not hit, even by the point and camera that hit the
    // box in the first row.
    GraphicBase none;
    EXPECT_FALSE(none.Pick(&g.worldMatrix, &rows[0].point, &perspective));
}

}  // namespace
