#include "SaveSlots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "AppTestFolder.h"
#include "CaseDeadline.h"
#include "GameTexts.h"
#include "Settings.h"

namespace {

std::string Header(const std::vector<int>& numbers) {
    std::string bytes;
    for (int n : numbers)
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<unsigned>(n) >> (8 * i)) & 0xFF);
    return bytes;
}

std::u16string Label(const SaveSlotInfo& slot) {
    char16_t label[256];
    FormatSlotLabel(slot, label, 256);
    return label;
}

class SaveSlotsTest : public AppTestFolder {
protected:
    void SetUp() override {
        AppTestFolder::SetUp();
        std::strcpy(PlayerDataPath, ".\\");
        GameText[kTextNameStem - 1].Set(u"Player ");
        GameText[kTextEmptySlot - 1].Set(u"Empty slot");
    }
    SaveSlotInfo slots[kSaveSlots];
};

TEST_F(SaveSlotsTest, WithoutASaveFolderEverySlotIsEmpty) {
    slots[2].mode = 4;
    ReadSaveSlots(slots);
    for (const SaveSlotInfo& slot : slots) {
        EXPECT_EQ(slot.mode, -1);
        EXPECT_EQ(Label(slot), u"Empty slot");
    }
}

TEST_F(SaveSlotsTest, LabelsShowTheDateTimeAndPlayers) {
    // Mode, an ignored int, eight ignored bytes, date 3 11 2006, time 21 5.
    WriteBytes("save/save1.sav", Header({4, 77, -1, 99, 3, 11, 2006, 21, 5}));
    WriteBytes("save/save4.sav", Header({5, 0, 0, 0, 3, 11, 2006, 21, 5}) + "more bytes");
    ReadSaveSlots(slots);
    EXPECT_EQ(Label(slots[0]), u"3\\11\\2006 - 21 : 5 - 1 Player ");
    EXPECT_EQ(Label(slots[1]), u"Empty slot");
    EXPECT_EQ(Label(slots[3]), u"3\\11\\2006 - 21 : 5 - 2 Player ");
}

TEST_F(SaveSlotsTest, AShortFileKeepsWhatItDoesNotReach) {
    slots[1].time[1] = 42;
    WriteBytes("save/save2.sav", Header({4, 0, 0, 0, 1, 2, 3, 4}));  // 32 of 36 bytes
    WriteBytes("save/save3.sav", "\x04\x00");
    ReadSaveSlots(slots);
    EXPECT_EQ(slots[1].mode, 4);
    EXPECT_EQ(slots[1].time[0], 4);
    EXPECT_EQ(slots[1].time[1], 42);
    EXPECT_EQ(slots[2].mode, -1);  // the constructed value: too short even for the mode
    EXPECT_EQ(Label(slots[1]), u"1\\2\\3 - 4 : 42 - 1 Player ");
}

// The load page read every slot when it opened: a FIFO in a slot's place
// blocked it in open() for good.
TEST_F(SaveSlotsTest, AFifoInASlotsPlaceIsAnEmptySlotWithALine) {
    WriteBytes("save/save1.sav", Header({4, 0, 0, 0, 3, 11, 2006, 21, 5}));
    ASSERT_EQ(mkfifo("save/save2.sav", 0600), 0);
    std::string errors;
    {
        const owntemp::BlockedPastTheCaseDeadline bound("reading the save slots, a FIFO among them");
        testing::internal::CaptureStderr();
        ReadSaveSlots(slots);
        errors = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(errors, "./save/save2.sav : not a regular file, not read\n");
    EXPECT_EQ(slots[0].mode, 4);
    EXPECT_EQ(slots[1].mode, -1);
}

// Rows 48 pixels high from y 160 on a 600-pixel screen, scaled with the
// panel they lie on at other heights (about 82 from y 273 at 1024, 38 from
// 128 at 480), so that they never reach the page's title above them.
TEST(SlotRowAt, FollowsTheRowsOnThePanelAtEveryHeight) {
    const struct {
        int height, y, row;
    } cases[] = {{600, 150, -1},  {600, 160, -1}, {600, 161, 0},  {600, 207, 0},  {600, 208, 1},
                 {600, 255, 1},   {600, 399, 4},  {600, 400, -1}, {600, 447, -1}, {600, 448, -1},
                 {1024, 273, -1}, {1024, 274, 0}, {1024, 353, 0}, {1024, 354, 1}, {1024, 681, 4},
                 {1024, 682, -1}, {480, 128, -1}, {480, 129, 0},  {480, 319, 4},  {480, 320, -1}};
    for (const auto& c : cases) EXPECT_EQ(SlotRowAt(c.y, c.height), c.row) << "y " << c.y << " of " << c.height;
}

TEST(FormatSlotLabel, StaysInsideASmallBuffer) {
    GameText[kTextNameStem - 1].Set(u"Player ");
    SaveSlotInfo slot;
    slot.mode = 4;
    slot.date[2] = -2147483647 - 1;
    char16_t label[12];
    FormatSlotLabel(slot, label, 12);
    EXPECT_EQ(std::u16string(label), u"0\\0\\-214748");
}

}  // namespace
