// Loading 3DS scenes written by the tests with lib3ds: the conversion to
// the engine's Y-up frame, materials shared by name, load flags, skipped
// nodes, and files that are broken in the ways a modelling tool may leave
// them. No device is needed: textures get their slots without one.
#include <gtest/gtest.h>

#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Engine3D.h"
#include "Scene3DS.h"
#include "OwnTempFolder.h"
#include "SceneTestFiles.h"
#include "TextureContainer.h"

using scenefiles::Face;
using scenefiles::Material;
using scenefiles::Object;
using scenefiles::Point;

namespace {

class SceneLoad : public ::testing::Test {
protected:
    void SetUp() override {
        scenefiles::MakeModelFolder();
        ASSERT_TRUE(scenefiles::WritePicture("data/gfx/3d/grey.bmp", 4, 4, 128, 128, 128));
        scene.engine = &engine;
    }

    bool Write(const char* name, const scenefiles::Scene& s) {
        return scenefiles::Write3ds(std::string("data/gfx/3d/") + name, s);
    }

    static Object Triangle(const std::string& name, const std::string& material) {
        return Object{name, {{1, 2, 3, 0.25f, 0.75f}, {4, 5, 6, 1, 0}, {7, 8, 10, 0, 1}}, {{0, 1, 2, material}}};
    }

    // lib3ds keeps its lists sorted by name, so models are found by name.
    SceneModel* Model(const std::string& name) {
        for (SceneModel* model : scene.models) {
            if (model->name == name) return model;
        }
        ADD_FAILURE() << "no model " << name;
        static SceneModel none;
        return &none;
    }

    Engine3D engine;
    Scene3DS scene;
};

void ExpectNear(const Vector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

}  // namespace

TEST_F(SceneLoad, ConvertsPointsCoordinatesAndWindingToTheEnginesFrame) {
    scenefiles::Scene s;
    s.materials.push_back({"GREY", "grey.bmp"});
    s.objects.push_back(Triangle("Tri", "GREY"));
    ASSERT_TRUE(Write("convert.3ds", s));

    ASSERT_EQ(scene.Load("convert.3ds", kSceneModels), 1);
    EXPECT_EQ(scene.path, "data/gfx/3d/convert.3ds");
    ASSERT_EQ(scene.models.size(), 1u);
    const Mesh& mesh = scene.models[0]->mesh;
    ASSERT_EQ(mesh.vertexCount, 3);
    ASSERT_EQ(mesh.faceCount, 1);
    ExpectNear(mesh.vertices[0].position, 1, 3, -2);
    EXPECT_FLOAT_EQ(mesh.vertices[0].uv0.u, 0.25f);
    EXPECT_FLOAT_EQ(mesh.vertices[0].uv0.v, -0.75f);
    EXPECT_EQ(mesh.faces[0].indices[0], 0);
    EXPECT_EQ(mesh.faces[0].indices[1], 2);
    EXPECT_EQ(mesh.faces[0].indices[2], 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mesh.vertices[i].colour[0], 0.0f);
        EXPECT_FLOAT_EQ(mesh.vertices[i].colour[3], 0.3f);
    }
    ASSERT_NE(scene.models[0]->material, nullptr);
    EXPECT_EQ(scene.models[0]->material->name, "GREY");
    EXPECT_EQ(scene.models[0]->material->cull, 5);
    EXPECT_EQ(scene.models[0]->material->depth, 1);
    EXPECT_EQ(scene.models[0]->material->lit, 1);
    EXPECT_GE(scene.models[0]->material->texture, 0);
}

TEST_F(SceneLoad, ObjectsNamingOneMaterialShareItAndItsTextureIsFreedOnce) {
    scenefiles::Scene s;
    s.materials.push_back({"GREY", "grey.bmp"});
    s.objects.push_back(Triangle("A", "GREY"));
    s.objects.push_back(Triangle("B", "GREY"));
    ASSERT_TRUE(Write("shared.3ds", s));

    ASSERT_EQ(scene.Load("shared.3ds", kSceneModels), 1);
    ASSERT_EQ(scene.models.size(), 2u);
    ASSERT_EQ(scene.materials.size(), 1u);
    EXPECT_EQ(scene.models[0]->material, scene.models[1]->material);
    EXPECT_EQ(engine.textures->count, 1);
    scene.Clear();
    EXPECT_EQ(engine.textures->count, 0);
    EXPECT_TRUE(scene.models.empty());
    EXPECT_TRUE(scene.materials.empty());
}

TEST_F(SceneLoad, FlagsChooseWhatIsReadAndUnmatchedOrChildNodesAreSkipped) {
    scenefiles::Scene s;
    s.materials.push_back({"GREY", "grey.bmp"});
    s.objects.push_back(Triangle("Tri", "GREY"));
    s.lights.push_back({"Omni01", {1, 2, 3}, {0.5f, 0.25f, 1.0f}});
    s.lights.push_back({"Ghost", {0, 0, 0}, {1, 1, 1}, false});
    s.objectNodesWithoutMesh.push_back("NoMesh");
    s.childObjectNodes.push_back("Tri");
    ASSERT_TRUE(Write("flags.3ds", s));

    ASSERT_EQ(scene.Load("flags.3ds", kSceneLights), 1);
    EXPECT_TRUE(scene.models.empty());
    EXPECT_TRUE(scene.materials.empty());
    EXPECT_EQ(engine.textures->count, 0);
    ASSERT_EQ(scene.lights.size(), 1u);
    EXPECT_EQ(scene.lights[0]->name, "Omni01");
    ExpectNear(scene.lights[0]->position, 1, 3, -2);
    EXPECT_FLOAT_EQ(scene.lights[0]->colour[1], 0.25f);
    scene.Clear();

    // The child node names the same mesh; only the top-level node is read.
    ASSERT_EQ(scene.Load("flags.3ds", kSceneModels | kSceneLights | kSceneCameras), 1);
    EXPECT_EQ(scene.models.size(), 1u);
    EXPECT_EQ(scene.lights.size(), 1u);
}

// Two materials, two meshes and two lights of one name each, the second of
// each unlike the first: every node of the name takes the record lib3ds's
// own look-up by name finds in the same file.
TEST_F(SceneLoad, ANameSharedByTwoRecordsTakesTheOneLib3dsFinds) {
    scenefiles::Scene s;
    Material first{"SAME", "grey.bmp"};
    Material second = first;
    for (int i = 0; i < 3; ++i) {
        first.diffuse[i] = 0.25f;
        second.diffuse[i] = 0.75f;
    }
    s.materials = {first, second};
    Object small = Triangle("Twin", "SAME");
    Object large = small;
    large.points.push_back({0, 0, 0, 0, 0});
    s.objects = {small, large};
    s.lights.push_back({"Lamp", {1, 2, 3}, {1, 1, 1}});
    s.lights.push_back({"Lamp", {4, 5, 6}, {1, 1, 1}});
    ASSERT_TRUE(Write("twins.3ds", s));

    Lib3dsFile* file = lib3ds_file_load("data/gfx/3d/twins.3ds");
    ASSERT_NE(file, nullptr);
    const Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, "Twin");
    const Lib3dsMaterial* material = lib3ds_file_material_by_name(file, "SAME");
    const Lib3dsLight* light = lib3ds_file_light_by_name(file, "Lamp");
    ASSERT_TRUE(mesh && material && light);
    // The file holds both records of each name, the one found and another.
    ASSERT_TRUE(mesh->next && std::strcmp(mesh->next->name, "Twin") == 0 && mesh->next->points != mesh->points);
    ASSERT_TRUE(material->next && material->next->diffuse[0] != material->diffuse[0]);
    ASSERT_TRUE(light->next && light->next->position[0] != light->position[0]);

    ASSERT_EQ(scene.Load("twins.3ds", kSceneModels | kSceneLights), 1);
    ASSERT_EQ(scene.models.size(), 2u);  // one for each node of the name
    for (const SceneModel* model : scene.models) {
        EXPECT_EQ(model->mesh.vertexCount, int(mesh->points));
        ASSERT_NE(model->material, nullptr);
        EXPECT_FLOAT_EQ(model->material->diffuse[0], material->diffuse[0]);
    }
    ASSERT_EQ(scene.lights.size(), 2u);
    for (const SceneLight* lamp : scene.lights) {
        ExpectNear(lamp->position, light->position[0], light->position[2], -light->position[1]);
    }
    lib3ds_file_free(file);
}

TEST_F(SceneLoad, SelfIlluminatedMaterialBuildsAnUnlitBuffer) {
    scenefiles::Scene s;
    Material glow{"GLOW", "grey.bmp"};
    glow.selfIllum = true;
    s.materials.push_back({"GREY", "grey.bmp"});
    s.materials.push_back(glow);
    s.objects.push_back(Triangle("Lit", "GREY"));
    s.objects.push_back(Triangle("Glow", "GLOW"));
    ASSERT_TRUE(Write("glow.3ds", s));

    ASSERT_EQ(scene.Load("glow.3ds", kSceneModels), 1);
    ASSERT_EQ(scene.models.size(), 2u);
    EXPECT_EQ(Model("Glow")->material->lit, 0);
    scene.BuildBuffers();
    EXPECT_EQ(Model("Lit")->buffer.format, 5);   // position, normal, uv
    EXPECT_EQ(Model("Glow")->buffer.format, 1);  // position, colour, uv
}

// Files that lib3ds reads but whose contents do not hold together.
TEST_F(SceneLoad, BrokenObjectsLoadSoundly) {
    scenefiles::Scene s;
    s.materials.push_back({"GREY", "grey.bmp"});
    Object fewTexels = Triangle("FewTexels", "GREY");
    fewTexels.texels = 1;
    Object noMaterial = Triangle("NoMaterial", "MISSING");
    s.objects = {fewTexels, noMaterial};
    ASSERT_TRUE(Write("broken.3ds", s));

    ASSERT_EQ(scene.Load("broken.3ds", kSceneModels), 1);
    ASSERT_EQ(scene.models.size(), 2u);

    const Mesh& few = Model("FewTexels")->mesh;
    EXPECT_FLOAT_EQ(few.vertices[0].uv0.u, 0.25f);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(few.vertices[i].uv0.u, 0.0f);
        EXPECT_EQ(few.vertices[i].uv0.v, 0.0f);
    }

    // No material of that name: untextured and unlit.
    EXPECT_EQ(Model("NoMaterial")->material, nullptr);
    scene.BuildBuffers();
    EXPECT_EQ(Model("NoMaterial")->buffer.format, 0);
    EXPECT_EQ(Model("NoMaterial")->buffer.flags, uint32_t(kVbCreated));
}

// lib3ds computes each face's normal from the points it names, reading past
// its point list for a point that is not there: such a file never reaches
// it, and the scene gets nothing of it.
TEST_F(SceneLoad, AFaceNamingAMissingPointRefusesTheFile) {
    scenefiles::Scene s;
    s.materials.push_back({"GREY", "grey.bmp"});
    s.objects.push_back(Triangle("Good", "GREY"));
    Object badIndex = Triangle("BadIndex", "GREY");
    badIndex.faces.push_back({0, 1, 7, "GREY"});
    s.objects.push_back(badIndex);
    ASSERT_TRUE(Write("badindex.3ds", s));

    testing::internal::CaptureStderr();
    EXPECT_EQ(scene.Load("badindex.3ds", kSceneModels), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "data/gfx/3d/badindex.3ds : byte 382: a face names a point the mesh lacks: not read\n"
              "Can't open 3DS file data/gfx/3d/badindex.3ds \n");
    EXPECT_TRUE(scene.models.empty());
    EXPECT_TRUE(scene.materials.empty());
}

TEST_F(SceneLoad, UnreadableFileGivesNoScene) {
    std::FILE* junk = std::fopen("data/gfx/3d/junk.3ds", "wb");
    ASSERT_NE(junk, nullptr);
    std::fputs("not a 3ds file at all", junk);
    std::fclose(junk);
    for (const char* name : {"junk.3ds", "absent.3ds"}) {
        EXPECT_EQ(scene.Load(name, kSceneModels | kSceneLights | kSceneCameras), 0) << name;
        EXPECT_EQ(scene.path, std::string("data/gfx/3d/") + name);
        EXPECT_TRUE(scene.models.empty());
        EXPECT_TRUE(scene.lights.empty());
    }
}

TEST_F(SceneLoad, MissingTextureFailsTheLoadAndKeepsWhatCameBefore) {
    scenefiles::Scene s;
    s.materials.push_back({"GREY", "grey.bmp"});
    s.materials.push_back({"GONE", "nowhere.bmp"});
    s.objects.push_back(Triangle("First", "GREY"));
    s.objects.push_back(Triangle("Second", "GONE"));
    s.objects.push_back(Triangle("Third", "GREY"));
    ASSERT_TRUE(Write("gone.3ds", s));

    testing::internal::CaptureStderr();
    EXPECT_EQ(scene.Load("gone.3ds", kSceneModels), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Texture not found : data/gfx/3d/nowhere.bmp\n");
    ASSERT_EQ(scene.models.size(), 1u);
    EXPECT_EQ(scene.models[0]->name, "First");
    EXPECT_EQ(scene.materials.size(), 1u);
}

// Each object node that names a mesh builds a model, drawn every time the
// scene is: nodes naming one mesh 4,096 times over would build it as often.
// A model past what keeps the frame rate loads after its one line; one that
// builds more than a model file can hold, or that would draw past a frame's
// work, is refused with the line naming it, and nothing is built.
TEST_F(SceneLoad, AModelLoadsPastItsFrameRateAndIsRefusedPastWhatTheGameBears) {
    constexpr SceneBounds kTile = {84, 16, 2048, 1024};
    struct Case {
        const char* what;
        int nodes;   // object nodes naming the one mesh
        int points;  // of the mesh: the triangle's 3, or more on a line
        SceneBounds bounds;
        const char* line;  // null: it loads without one
        bool loads;
    } cases[] = {
        {"256 nodes naming one mesh", 256, 3, kSceneBounds, nullptr, true},
        {"257 nodes naming one mesh", 257, 3, kSceneBounds,
         "data/gfx/3d/bounds.3ds : 257 objects to draw 2 times a frame, past the 256 that keep the round's frame "
         "rate: it will draw more slowly\n",
         true},
        {"two triangles within 6 points and 2 faces", 2, 3, {1, 2, 6, 2}, nullptr, true},
        {"two triangles past 5 points",
         2,
         3,
         {1, 2, 5, 2},
         "data/gfx/3d/bounds.3ds : 6 points to draw 1 times a frame, past the 5 that keep the round's frame rate: "
         "it will draw more slowly\n",
         true},
        {"two triangles past 1 face",
         2,
         3,
         {1, 2, 6, 1},
         "data/gfx/3d/bounds.3ds : 2 faces to draw 1 times a frame, past the 1 that keep the round's frame rate: "
         "it will draw more slowly\n",
         true},
        {"4,096 nodes naming one triangle drawn twice a frame", 4096, 3, kSceneBounds,
         "data/gfx/3d/bounds.3ds : 4096 objects to draw 2 times a frame, past the 256 that keep the round's frame "
         "rate: it will draw more slowly\n",
         true},
        {"4,096 nodes naming one triangle drawn as the tiles are", 4096, 3, kTile,
         "data/gfx/3d/bounds.3ds : 4096 objects, 12288 points and 4096 faces to draw 84 times a frame, past the "
         "15000000 points and faces a frame may draw (an object counting 75): not read\n",
         false},
        {"4,096 nodes naming one mesh of 341 points, just past what a file holds", 4096, 341, kSceneBounds,
         "data/gfx/3d/bounds.3ds : its object nodes build 1396736 points and 4096 faces, more than a model file of "
         "16777216 bytes can hold: not read\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scenefiles::Scene s;
        s.materials.push_back({"GREY", "grey.bmp"});
        Object mesh = Triangle("Tri", "GREY");
        for (int i = 3; i < c.points; ++i) mesh.points.push_back({float(i), 0, 0, 0, 0});
        s.objects.push_back(mesh);
        s.objectNodesWithoutMesh.assign(size_t(c.nodes - 1), "Tri");
        ASSERT_TRUE(Write("bounds.3ds", s));
        Scene3DS bounded;
        bounded.engine = &engine;
        bounded.bounds = c.bounds;
        testing::internal::CaptureStderr();
        const int loaded = bounded.Load("bounds.3ds", kSceneModels);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line ? c.line : "");
        EXPECT_EQ(loaded, c.loads ? 1 : 0);
        EXPECT_EQ(bounded.models.size(), c.loads ? size_t(c.nodes) : 0u);
    }
}

TEST(SceneModelDraw, LongFileNameIsCutToThePathBuffer) {
    Engine3D engine;
    Scene3DS scene;
    scene.engine = &engine;
    const std::string longName(3000, 'x');
    EXPECT_EQ(scene.Load(longName.c_str(), kSceneModels), 0);
    EXPECT_EQ(scene.path.size(), 1023u);
}

// A room of 20,000 one-triangle objects, each with its node, as a round's
// background may be: every object is built, in lib3ds's name order.
TEST(SceneRoom, TwentyThousandObjectsWithTheirNodesAllLoad) {
    ASSERT_FALSE(owntemp::EnterTestFolder().empty());
    scenefiles::MakeModelFolder();
    constexpr int kObjects = 20000;
    ASSERT_TRUE(scenefiles::WriteOneTriangleRoom("data/gfx/3d/room.3ds", kObjects));

    Engine3D engine;
    Scene3DS room;
    room.engine = &engine;
    testing::internal::CaptureStderr();
    const int loaded = room.Load("room.3ds", kSceneModels);
    const std::string lines = testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1) << lines;
    ASSERT_EQ(room.models.size(), size_t(kObjects));
    for (int i = 0; i < kObjects; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "room%05d", i);
        ASSERT_EQ(room.models[size_t(i)]->name, name);
        ASSERT_EQ(room.models[size_t(i)]->mesh.faceCount, 1);
    }
}
