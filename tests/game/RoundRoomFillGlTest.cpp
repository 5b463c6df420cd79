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

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "RoomFloors.h"
#include "RoundFrame.h"
#include "RoundGlRig.h"
#include "RunFolderCopy.h"

namespace {

using roomfloors::FacesShown;
using roomfloors::kBoundLine;
using roomfloors::kCraftedRooms;
using roomfloors::kRampSize;
using roomfloors::kRoomFloors;

int RampNumber(const Rgb& p) {
    const auto step = [](int c) { return std::clamp((c - 8 + 8) / 16, 0, 15); };
    return step(p.r) + 16 * step(p.g) + 256 * step(p.b);
}

class RoundRoomFillGl : public RoundGlRig {
protected:
    static void SetUpTestSuite() { StartVideoAt("0,0"); }

    // The scenes read again from the private folder, as the game builds them.
    bool ReloadScenes() {
        background.Clear();
        table.Clear();
        return LoadScenes(&engine);
    }

    FaceWork WorkOf(const Scene3DS& scene) const { return roomfloors::WorkOf(engine, scene); }
};

class CraftedRoomFill : public RoundRoomFillGl, public testing::WithParamInterface<roomfloors::CraftedRoom> {};

TEST_P(CraftedRoomFill, DrawsTheFirstFacesThatFitAndSaysSoOnce) {
    const roomfloors::CraftedRoom& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenRound("RoomFill", "room_fill"));
    ASSERT_TRUE(roomfloors::WriteCraftedRoom(row));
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
    const long tableFaces = table.models.empty() ? 0 : table.models[0]->mesh.faceCount;
    const double tableCost = row.tableFloors > 0 ? WorkOf(table).Cost() / row.tableFloors : 0.0;
    const roomfloors::Fill fill = roomfloors::FillOf(row, tableFaces, tableCost, room.Cost() / kRoomFloors);
    const long tableDrawn = fill.tableFaces;
    const long roomDrawn = fill.roomFaces;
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
                         [](const testing::TestParamInfo<roomfloors::CraftedRoom>& info) {
                             return std::string(info.param.name);
                         });

// The bound follows the camera of each frame: from low over the table the
// floors fill only the screen below the horizon, and as many more of them
// are drawn as fit, by the pixels a frame read back shows them on.
TEST_F(RoundRoomFillGl, EachFrameIsBoundThroughItsOwnCamera) {
    ASSERT_NO_FATAL_FAILURE(OpenRound("RoomFillCamera", "room_fill"));
    ASSERT_TRUE(roomfloors::WriteCraftedRoom(kCraftedRooms[0]));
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
