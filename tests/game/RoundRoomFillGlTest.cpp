// The round's room and table drawn within the pixels a frame may fill: a
// room of floors that each cover the whole screen draws only as many of
// them as the bound holds (each floor's pixels known from the screen's size
// alone, the table's counted at each of its draws), still shows on screen
// and says so in one line; and the shipped room and table draw in full from
// every camera the round lets the player reach, at the largest screen the
// options offer. The frames are kept in the case's folder (room_fill) when
// it fails, for a person to look at.
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RoundFrame.h"
#include "RoundGlRig.h"

namespace {

constexpr roundassets::Colour kFloor = {200, 60, 200};

// A triangle on the plane y = height (engine frame) that holds every point of
// the plane the cameras here see, wound to face up.
struct Floor {
    float height;
};

// A scene file of one object whose faces are the floors, in their order, of
// one textured, unlit material; with a light when asked.
bool WriteFloors(const std::string& path, const std::string& texture, const std::vector<Floor>& floors,
                 bool withLight) {
    Lib3dsFile* file = lib3ds_file_new();
    if (!file) return false;
    Lib3dsMaterial* material = lib3ds_material_new();
    roundassets::CopyName(material->name, sizeof material->name, "FLOOR");
    for (int i = 0; i < 3; ++i) material->ambient[i] = material->diffuse[i] = 1.0f;
    material->ambient[3] = material->diffuse[3] = 1.0f;
    material->transparency = 1.0f;
    material->self_illum = true;
    roundassets::CopyName(material->texture1_map.name, sizeof material->texture1_map.name, texture);
    lib3ds_file_insert_material(file, material);
    Lib3dsMesh* mesh = lib3ds_mesh_new("FLOORS");
    const int count = static_cast<int>(floors.size());
    lib3ds_mesh_new_point_list(mesh, 3 * count);
    lib3ds_mesh_new_texel_list(mesh, 3 * count);
    lib3ds_mesh_new_face_list(mesh, count);
    // Engine point (x, y, z) is file point (x, -z, y).
    const float corners[3][2] = {{-1000.0f, -1000.0f}, {-1000.0f, 3000.0f}, {3000.0f, -1000.0f}};
    for (int f = 0; f < count; ++f) {
        for (int k = 0; k < 3; ++k) {
            Lib3dsPoint& point = mesh->pointL[3 * f + k];
            point.pos[0] = corners[k][0];
            point.pos[1] = -corners[k][1];
            point.pos[2] = floors[f].height;
            mesh->texelL[3 * f + k][0] = k == 2 ? 1.0f : 0.0f;
            mesh->texelL[3 * f + k][1] = k == 1 ? 1.0f : 0.0f;
            mesh->faceL[f].points[k] = static_cast<Lib3dsWord>(3 * f + k);
        }
        roundassets::CopyName(mesh->faceL[f].material, sizeof mesh->faceL[f].material, "FLOOR");
    }
    lib3ds_file_insert_mesh(file, mesh);
    Lib3dsWord nodeId = 0;
    roundassets::InsertNode(file, lib3ds_node_new_object(), "FLOORS", &nodeId);
    if (withLight) {
        Lib3dsLight* light = lib3ds_light_new("LAMP");
        light->position[0] = 0.0f;
        light->position[1] = 0.0f;
        light->position[2] = 10.0f;
        light->color[0] = light->color[1] = light->color[2] = 1.0f;
        lib3ds_file_insert_light(file, light);
        roundassets::InsertNode(file, lib3ds_node_new_light(), "LAMP", &nodeId);
    }
    const bool saved = lib3ds_file_save(file, path.c_str()) != 0;
    lib3ds_file_free(file);
    return saved;
}

// The line of a frame past the bound, up to the counts.
const char kBoundLine[] = "The round draws at most 20971520 pixels of the room's and the table's faces a frame: ";

class RoundRoomFillGl : public RoundGlRig {
protected:
    static void SetUpTestSuite() { StartVideoAt("0,0"); }

    // The scenes read again from the private folder, as the game builds them.
    bool ReloadScenes() {
        background.Clear();
        table.Clear();
        return LoadScenes(&engine);
    }

    long FacesShown(const Scene3DS& scene) const {
        long shown = 0;
        for (const SceneModel* model : scene.models)
            shown += model->facesShown < 0 ? model->mesh.faceCount : model->facesShown;
        return shown;
    }
};

struct CraftedRoom {
    const char* name;
    const char* what;
    bool tableOverScreen;  // else the table lies behind the eye and fills nothing
    int reflect;
    long roomFacesDrawn;
    const char* counts;  // of the line
};

// 400 x 300 pixels a floor: 20,971,520 pixels hold 174.76 of them.
const CraftedRoom kCraftedRooms[] = {
    {"TableOutOfSight", "a table out of sight leaves the room 174 floors", false, 0, 174,
     "1826 of 2012 faces left out\n"},
    {"TableOverTheScreen", "a table over the screen takes one floor's pixels", true, 0, 173,
     "1827 of 2001 faces left out\n"},
    {"TableDrawnTwice", "a table drawn again over the reflections takes two", true, 1, 172,
     "1828 of 2001 faces left out\n"},
};

void PrintTo(const CraftedRoom& row, std::ostream* out) { *out << row.name; }

class CraftedRoomFill : public RoundRoomFillGl, public testing::WithParamInterface<CraftedRoom> {};

TEST_P(CraftedRoomFill, DrawsTheFirstFacesThatFitAndSaysSoOnce) {
    const CraftedRoom& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenRound("RoomFill", "room_fill"));
    roundassets::WritePicture("data/gfx/3d/floor.png", 8, kFloor);
    // The floors a thousandth apart, so that no two share a corner whose
    // normals the loader would weld.
    std::vector<Floor> floors;
    for (int f = 0; f < 2000; ++f) floors.push_back({-1.0f - 0.001f * static_cast<float>(f)});
    ASSERT_TRUE(WriteFloors("data/gfx/3d/background.3ds", "floor.png", floors, true));
    if (row.tableOverScreen) {
        ASSERT_TRUE(WriteFloors("data/gfx/3d/table.3ds", "felt.png", {Floor{0.0f}}, false));
    } else {
        ASSERT_TRUE(roundassets::Write3ds("data/gfx/3d/table.3ds", {{"FELT", "felt.png", true}},
                                          {{"TABLE", {-1.0f, 1.0f, -0.5f, 0.0f, 100.0f, 102.0f}, "FELT"}}));
    }
    ASSERT_TRUE(ReloadScenes());
    shown.reflect = row.reflect;

    testing::internal::CaptureStderr();
    const std::vector<Rgb> first = DrawAndRead("crafted_first");
    const std::vector<Rgb> second = DrawAndRead("crafted_second");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kBoundLine) + row.counts) << row.what;

    EXPECT_EQ(FacesShown(background), row.roomFacesDrawn) << row.what;
    EXPECT_EQ(FacesShown(table), table.models.empty() ? 0 : table.models[0]->mesh.faceCount) << row.what;
    // The frame shows what lies nearest: the table over the screen, or else
    // the floors drawn.
    ASSERT_FALSE(second.empty());
    const Rgb middle = second[(height / 2) * width + width / 2];
    // (The textures keep 5 or 6 bits a channel.)
    const roundassets::Colour seen = row.tableOverScreen ? roundassets::kFelt : kFloor;
    EXPECT_NEAR(middle.r, seen.r, 8) << row.what;
    EXPECT_NEAR(middle.g, seen.g, 8) << row.what;
    EXPECT_NEAR(middle.b, seen.b, 8) << row.what;
    EXPECT_EQ(first, second) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rooms, CraftedRoomFill, testing::ValuesIn(kCraftedRooms),
                         [](const testing::TestParamInfo<CraftedRoom>& info) { return std::string(info.param.name); });

// The bound follows the camera of each frame: from low over the table the
// floors fill only the screen below the horizon, and as many more of them
// are drawn as fit, by the pixels a frame read back shows them on.
TEST_F(RoundRoomFillGl, EachFrameIsBoundThroughItsOwnCamera) {
    ASSERT_NO_FATAL_FAILURE(OpenRound("RoomFillCamera", "room_fill"));
    roundassets::WritePicture("data/gfx/3d/floor.png", 8, kFloor);
    std::vector<Floor> floors;
    for (int f = 0; f < 2000; ++f) floors.push_back({-1.0f - 0.001f * static_cast<float>(f)});
    ASSERT_TRUE(WriteFloors("data/gfx/3d/background.3ds", "floor.png", floors, true));
    ASSERT_TRUE(roundassets::Write3ds("data/gfx/3d/table.3ds", {{"FELT", "felt.png", true}},
                                      {{"TABLE", {-1.0f, 1.0f, -0.5f, 0.0f, 100.0f, 102.0f}, "FELT"}}));
    ASSERT_TRUE(ReloadScenes());

    testing::internal::CaptureStderr();
    ASSERT_FALSE(DrawAndRead("camera_above").empty());
    EXPECT_EQ(FacesShown(background), 174);
    round.camera.cameraElevation = RoundCamera::kMinElevation;
    PlaceCamera(round.camera);
    const std::vector<Rgb> low = DrawAndRead("camera_low");
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(low.empty());
    long floorPixels = 0;
    for (const Rgb& p : low) {
        if (std::abs(p.r - kFloor.r) <= 8 && std::abs(p.g - kFloor.g) <= 8 && std::abs(p.b - kFloor.b) <= 8)
            ++floorPixels;
    }
    ASSERT_GT(floorPixels, 0);
    ASSERT_LT(floorPixels, long(width) * height);
    // Pixels whose centres the floor covers against its exact area: an edge
    // of a few hundred pixels moves the count by about one floor.
    const double fit = static_cast<double>(kMaxFrameFaceArea) / static_cast<double>(floorPixels);
    EXPECT_NEAR(static_cast<double>(FacesShown(background)), fit, 2.0) << floorPixels << " floor pixels";
    EXPECT_GT(FacesShown(background), 174);
}

// The largest screen the options offer, and the cameras the player reaches:
// any azimuth, the elevations and distances within the orbit's limits (the
// screens' orbits and the presets lie inside them).
constexpr int kLargestWidth = 1280;
constexpr int kLargestHeight = 1024;
const float kElevations[] = {RoundCamera::kMinElevation, 20.0f, 30.0f, 45.0f, 60.0f, 75.0f, RoundCamera::kMaxElevation};
const float kDistances[] = {RoundCamera::kMinDistance, 1.0f, 2.0f, 4.0f, 8.0f, 15.0f, 30.0f, 38.0f, 60.0f,
                            RoundCamera::kMaxDistance};

TEST_F(RoundRoomFillGl, TheShippedRoomAndTableDrawInFullFromEveryCameraThePlayerReaches) {
    ASSERT_NO_FATAL_FAILURE(OpenRound("ShippedRoom", "room_fill", kLargestWidth, kLargestHeight));
    std::error_code error;
    std::filesystem::copy(std::filesystem::path(KESTRANE_RUN_DIR) / "data/gfx/3d", "data/gfx/3d",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(ReloadScenes());
    shown.reflect = 1;

    testing::internal::CaptureStderr();
    RoundCamera& camera = round.camera;
    for (float elevation : kElevations) {
        for (float distance : kDistances) {
            for (int azimuth = 0; azimuth < 360; azimuth += 15) {
                camera.cameraAzimuth = static_cast<float>(azimuth);
                camera.cameraElevation = elevation;
                camera.cameraDistance = distance;
                PlaceCamera(camera);
                engine.SetupProjection();
                engine.SetViewMatrix(camera.viewMatrix);
                EXPECT_EQ(roundframe::BoundTableAndRoomFill(view, true), 0)
                    << "azimuth " << azimuth << ", elevation " << elevation << ", distance " << distance;
            }
        }
    }
    // A frame drawn from the one that fills most (5.3 screens, the table
    // counted twice) draws every face.
    camera.cameraAzimuth = 75.0f;
    camera.cameraElevation = 30.0f;
    camera.cameraDistance = 8.0f;
    PlaceCamera(camera);
    ASSERT_FALSE(DrawAndRead("shipped").empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(background.models.empty());
    ASSERT_FALSE(table.models.empty());
    for (const Scene3DS* scene : {&background, &table}) {
        for (const SceneModel* model : scene->models) EXPECT_EQ(model->facesShown, -1) << model->name;
    }
}

}  // namespace
