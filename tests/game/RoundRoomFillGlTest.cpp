// The round's room and table drawn within what a frame may cost the
// rasteriser: a room of floors that each cover the whole screen draws only
// as many of them as the bound holds (each floor's pixels known from the
// screen's size alone, the table's counted at each of its draws), still
// shows on screen and says so in one line; and the shipped room and table
// draw in full from every camera the round lets the player reach, at the
// largest screen the options offer. Each floor of a crafted room has a
// colour of its own and lies above the ones before it, so the frame read
// back names the last floor drawn. The frames are kept in the case's folder
// (room_fill) when it fails, for a person to look at.
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RoundFrame.h"
#include "RoundGlRig.h"
#include "RunFolderCopy.h"

namespace {

// A 64 x 64 picture whose texel (i, j) has the colour of number 64 j + i:
// each channel a step of 16 apart, so that the textures' 5 or 6 bits a
// channel still tell each number.
constexpr int kRampSize = 64;
roundassets::Colour RampColour(int number) {
    return {static_cast<unsigned char>(8 + 16 * (number % 16)), static_cast<unsigned char>(8 + 16 * (number / 16 % 16)),
            static_cast<unsigned char>(8 + 16 * (number / 256))};
}
int RampNumber(const Rgb& p) {
    const auto step = [](int c) { return std::clamp((c - 8 + 8) / 16, 0, 15); };
    return step(p.r) + 16 * step(p.g) + 256 * step(p.b);
}
void WriteRamp(const std::string& path) {
    std::vector<unsigned char> pixels(kRampSize * kRampSize * 4);
    for (int n = 0; n < kRampSize * kRampSize; ++n) {
        const roundassets::Colour c = RampColour(n);
        pixels[4 * n] = c.r;
        pixels[4 * n + 1] = c.g;
        pixels[4 * n + 2] = c.b;
        pixels[4 * n + 3] = 255;
    }
    PngImage image{pixels.data(), kRampSize, kRampSize, 0, 1, 0};
    SavePng(path.c_str(), &image);
}

// A triangle on the plane y = height (engine frame) that holds every point of
// the plane the cameras here see, wound to face up.
struct Floor {
    float height;
};

// Floors a hundredth apart, each above the one before, so that no two share
// a corner whose normals the loader would weld, and far enough apart for
// the depth buffer to tell them from every camera here: the last drawn
// shows.
std::vector<Floor> RisingFloors(int count, float lowest) {
    std::vector<Floor> floors;
    for (int f = 0; f < count; ++f) floors.push_back({lowest + 0.01f * static_cast<float>(f)});
    return floors;
}

// A scene file of one object whose faces are the floors, in their order, of
// one textured, unlit material, floor f taking texel f of the ramp (or the
// middle of another picture); with a light when asked.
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
            // The loader turns v to -v: texel row j is at -v.
            mesh->texelL[3 * f + k][0] = (static_cast<float>(f % kRampSize) + 0.5f) / kRampSize;
            mesh->texelL[3 * f + k][1] = -(static_cast<float>(f / kRampSize % kRampSize) + 0.5f) / kRampSize;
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
const char kBoundLine[] = "The round's room and table cost the rasteriser at most 20971520 pixels' worth a frame: ";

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

    // What the scene's faces cost through the last frame's camera, their
    // terms apart.
    FaceWork WorkOf(const Scene3DS& scene) const {
        Matrix viewProjection;
        MatrixMultiply(&viewProjection, &engine.viewMatrix, &engine.projectionMatrix);
        Matrix toClip;
        MatrixMultiply(&toClip, &scene.matrix, &viewProjection);
        FaceWork work;
        for (const SceneModel* model : scene.models) work += model->mesh.FrameWork(toClip, width, height);
        return work;
    }
};

struct CraftedRoom {
    const char* name;
    const char* what;
    int tableFloors;  // over the screen; with none the table lies behind the eye and costs nothing
    int reflect;
    bool tablePartDrawn;  // past its share: the table's first floors, and none of the room's
};

const CraftedRoom kCraftedRooms[] = {
    {"TableOutOfSight", "a table out of sight leaves the room the whole bound", 0, 0, false},
    {"TableOverTheScreen", "a table over the screen takes one floor's cost", 1, 0, false},
    {"TableDrawnTwice", "a table drawn again over the reflections takes two", 1, 1, false},
    // Its share is half of the bound, once for each of its draws.
    {"TableDrawnTwicePastItsShare", "a table past half the bound, drawn twice, draws half and leaves the room out", 150,
     1, true},
    {"TablePastTheBound", "a table past the bound draws its first floors and leaves the room out", 200, 0, true},
};

void PrintTo(const CraftedRoom& row, std::ostream* out) { *out << row.name; }

class CraftedRoomFill : public RoundRoomFillGl, public testing::WithParamInterface<CraftedRoom> {};

TEST_P(CraftedRoomFill, DrawsTheFirstFacesThatFitAndSaysSoOnce) {
    const CraftedRoom& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenRound("RoomFill", "room_fill"));
    WriteRamp("data/gfx/3d/ramp.png");
    constexpr int kRoomFloors = 400;
    ASSERT_TRUE(WriteFloors("data/gfx/3d/background.3ds", "ramp.png", RisingFloors(kRoomFloors, -6.0f), true));
    if (row.tableFloors > 0) {
        ASSERT_TRUE(WriteFloors("data/gfx/3d/table.3ds", "felt.png", RisingFloors(row.tableFloors, 0.0f), false));
    } else {
        ASSERT_TRUE(roundassets::Write3ds("data/gfx/3d/table.3ds", {{"FELT", "felt.png", true}},
                                          {{"TABLE", {-1.0f, 1.0f, -0.5f, 0.0f, 100.0f, 102.0f}, "FELT"}}));
    }
    ASSERT_TRUE(ReloadScenes());
    shown.reflect = row.reflect;

    testing::internal::CaptureStderr();
    const std::vector<Rgb> first = DrawAndRead("crafted_first");
    const std::vector<Rgb> second = DrawAndRead("crafted_second");
    const std::string said = testing::internal::GetCapturedStderr();

    // Every floor fills the whole screen: its pixels are the screen's, and
    // its triangles and tiles cost the same from floor to floor.
    const FaceWork room = WorkOf(background);
    ASSERT_NEAR(room.pixels / kRoomFloors, double(width) * height, 1.0);
    const double floorCost = room.Cost() / kRoomFloors;
    const long tableFaces = table.models.empty() ? 0 : table.models[0]->mesh.faceCount;
    const double tableCost = row.tableFloors > 0 ? WorkOf(table).Cost() / row.tableFloors : 0.0;
    const double bound = static_cast<double>(kMaxFrameFaceCost);
    const int draws = row.reflect ? 2 : 1;
    long tableDrawn = tableFaces;
    long roomDrawn = 0;
    if (row.tablePartDrawn) {
        tableDrawn = static_cast<long>(bound / draws / tableCost);
    } else {
        roomDrawn = static_cast<long>((bound - draws * tableCost * row.tableFloors) / floorCost);
    }
    EXPECT_EQ(FacesShown(table), tableDrawn) << row.what;
    EXPECT_EQ(FacesShown(background), roomDrawn) << row.what;
    const long faces = tableFaces + kRoomFloors;
    const long leftOut = faces - tableDrawn - roomDrawn;
    EXPECT_EQ(said,
              std::string(kBoundLine) + std::to_string(leftOut) + " of " + std::to_string(faces) + " faces left out\n")
        << row.what;
    // The frame shows what lies nearest: the table over the screen, or else
    // the last floor drawn, the room's first floors being all it draws.
    ASSERT_FALSE(second.empty());
    const Rgb middle = second[(height / 2) * width + width / 2];
    if (row.tableFloors > 0) {
        // (The textures keep 5 or 6 bits a channel.)
        EXPECT_NEAR(middle.r, roundassets::kFelt.r, 8) << row.what;
        EXPECT_NEAR(middle.g, roundassets::kFelt.g, 8) << row.what;
        EXPECT_NEAR(middle.b, roundassets::kFelt.b, 8) << row.what;
    } else {
        EXPECT_EQ(RampNumber(middle), (roomDrawn - 1) % (kRampSize * kRampSize)) << row.what;
    }
    EXPECT_EQ(first, second) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rooms, CraftedRoomFill, testing::ValuesIn(kCraftedRooms),
                         [](const testing::TestParamInfo<CraftedRoom>& info) { return std::string(info.param.name); });

// The bound follows the camera of each frame: from low over the table the
// floors fill only the screen below the horizon, and as many more of them
// are drawn as fit, by the pixels a frame read back shows them on.
TEST_F(RoundRoomFillGl, EachFrameIsBoundThroughItsOwnCamera) {
    ASSERT_NO_FATAL_FAILURE(OpenRound("RoomFillCamera", "room_fill"));
    WriteRamp("data/gfx/3d/ramp.png");
    constexpr int kRoomFloors = 400;
    ASSERT_TRUE(WriteFloors("data/gfx/3d/background.3ds", "ramp.png", RisingFloors(kRoomFloors, -6.0f), true));
    ASSERT_TRUE(roundassets::Write3ds("data/gfx/3d/table.3ds", {{"FELT", "felt.png", true}},
                                      {{"TABLE", {-1.0f, 1.0f, -0.5f, 0.0f, 100.0f, 102.0f}, "FELT"}}));
    ASSERT_TRUE(ReloadScenes());

    testing::internal::CaptureStderr();
    ASSERT_FALSE(DrawAndRead("camera_above").empty());
    const long above = FacesShown(background);
    round.camera.cameraElevation = RoundCamera::kMinElevation;
    PlaceCamera(round.camera);
    const std::vector<Rgb> low = DrawAndRead("camera_low");
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(low.empty());
    // The last floor drawn covers all the floor the camera sees.
    const long drawn = FacesShown(background);
    long floorPixels = 0;
    for (const Rgb& p : low) {
        if (RampNumber(p) == drawn - 1) ++floorPixels;
    }
    ASSERT_GT(floorPixels, 0);
    ASSERT_LT(floorPixels, long(width) * height);
    // Pixels whose centres the floor covers against its exact area: an edge
    // of a few hundred pixels moves the count by about one floor. The
    // floors' triangles and tiles come on top of their pixels.
    const FaceWork work = WorkOf(background);
    const double overhead = (work.Cost() - work.pixels) / kRoomFloors;
    const double fit = static_cast<double>(kMaxFrameFaceCost) / (static_cast<double>(floorPixels) + overhead);
    EXPECT_NEAR(static_cast<double>(drawn), fit, 2.0) << floorPixels << " floor pixels";
    EXPECT_GT(drawn, above);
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
    std::filesystem::copy(owntemp::BuiltRunFolder() / "data/gfx/3d", "data/gfx/3d",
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
    // A frame drawn from the one that costs most (the table counted twice)
    // draws every face.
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
