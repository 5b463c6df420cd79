// The round's room and table held to what a frame may cost the rasteriser,
// on the recording device: the faces of each model a game frame draws, from
// crafted rooms whose floors each cover the whole screen. A table drawn
// twice is held to half of the bound, and past it (or past the whole bound
// when drawn once) draws the first floors that fit and leaves the room out;
// a table within its share leaves the room what it does not take; the line
// comes once. The same rooms drawn for real and read back are
// RoundRoomFillGlTest's.
#include <gtest/gtest.h>

#include <string>

#include "RecordingRoundRig.h"
#include "RoomFloors.h"
#include "RoundScreens.h"

namespace {

using roomfloors::CraftedRoom;
using roomfloors::FacesShown;
using roomfloors::kRoomFloors;

class RoundFill : public RecordingRoundTest, public testing::WithParamInterface<CraftedRoom> {};

TEST_P(RoundFill, AFrameDrawsTheFirstFacesThatFitAndSaysSoOnce) {
    const CraftedRoom& row = GetParam();
    ASSERT_TRUE(roundassets::WriteBoardFiles());
    ASSERT_TRUE(InitBoard());
    ASSERT_TRUE(roomfloors::WriteCraftedRoom(row));
    ASSERT_TRUE(LoadScenes(engine.get()));
    shown.reflect = row.reflect;

    testing::internal::CaptureStderr();
    ASSERT_TRUE(DrawGameFrame(view));
    ASSERT_TRUE(DrawGameFrame(view));
    const std::string said = testing::internal::GetCapturedStderr();

    const FaceWork room = roomfloors::WorkOf(*engine, background);
    ASSERT_NEAR(room.pixels / kRoomFloors, double(kWidth) * kHeight, 1.0) << "a floor does not cover the screen";
    ASSERT_EQ(table.models.size(), 1u);
    const long tableFaces = table.models[0]->mesh.faceCount;
    const double tableCost = row.tableFloors > 0 ? roomfloors::WorkOf(*engine, table).Cost() / row.tableFloors : 0.0;
    const roomfloors::Fill fill = roomfloors::FillOf(row, tableFaces, tableCost, room.Cost() / kRoomFloors);
    EXPECT_EQ(FacesShown(table), fill.tableFaces) << row.what;
    EXPECT_EQ(FacesShown(background), fill.roomFaces) << row.what;
    const long faces = tableFaces + kRoomFloors;
    const long leftOut = faces - fill.tableFaces - fill.roomFaces;
    EXPECT_EQ(said, std::string(roomfloors::kBoundLine) + std::to_string(leftOut) + " of " + std::to_string(faces) +
                        " faces left out\n")
        << row.what;
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoundFill, testing::ValuesIn(roomfloors::kCraftedRooms),
                         [](const testing::TestParamInfo<CraftedRoom>& info) { return std::string(info.param.name); });

}  // namespace
