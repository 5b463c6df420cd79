/*
 * Reads the header of each numbered save file into a slot record, turns a record into its menu
 * label, and maps rows to screen pixels and back. A mode of -1, set when a file does not open, is
 * what later makes the label read as empty. Drawing and hit-testing agree because both take row
 * tops from the same formula.
 */
#include "SaveSlots.h"

#include <cstdint>
#include <cstdio>

#include <NativePath.h>
#include <RegularFile.h>

#include "GameTexts.h"
#include "Settings.h"
#include "WideFormat.h"

namespace {

constexpr int kOnePlayerMode = 4;
// On the 600 units the menus' camera sees from top to bottom.
constexpr int kMenuUnits = 600;
constexpr int kFirstRowTop = 160, kRowHeight = 48;

// Assembles the bytes low first, whatever the machine's own order: 04 00 00 00 gives 4. On a short
// read *value is left untouched.
bool ReadInt(std::FILE* file, int* value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) return false;
    *value = static_cast<int>(static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                              static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

}  // namespace

void ReadSaveSlots(SaveSlotInfo slots[kSaveSlots]) {
    for (int n = 1; n <= kSaveSlots; ++n) {
        SaveSlotInfo& slot = slots[n - 1];
        char path[kGamePathSize + 32];
        std::snprintf(path, sizeof path, "%s\\save\\save%d.sav", PlayerDataPath, n);
        std::FILE* file = OpenRegularFile(NativePath(path).c_str());
        if (!file) {
            slot.mode = -1;
            continue;
        }
        int ignored;
        // Each read stops the header where the file ends.
        bool more =
            ReadInt(file, &slot.mode) && ReadInt(file, &ignored) && ReadInt(file, &ignored) && ReadInt(file, &ignored);
        // Once a read has failed, the remaining fields keep the values the caller passed in.
        for (int& d : slot.date) more = more && ReadInt(file, &d);
        for (int& t : slot.time) more = more && ReadInt(file, &t);
        std::fclose(file);
    }
}

void FormatSlotLabel(const SaveSlotInfo& slot, char16_t* label, std::size_t capacity) {
    if (slot.mode == -1) {
        FormatWide(label, capacity, u"%s", GameTextLine(kTextEmptySlot).Text());
        return;
    }
    // Any mode other than 4 and -1 takes the "2" label.
    const char16_t* format =
        slot.mode == kOnePlayerMode ? u"%d\\%d\\%d - %d : %d - 1 %s" : u"%d\\%d\\%d - %d : %d - 2 %s";
    FormatWide(label, capacity, format, slot.date[0], slot.date[1], slot.date[2], slot.time[0], slot.time[1],
               GameTextLine(kTextNameStem).Text());
}

// Multiplies before dividing, since 48 / 600 alone would be 0. At height 480, row 1 starts at 480
// * 208 / 600 = 166.
int SlotRowTop(int row, int screenHeight) { return screenHeight * (kFirstRowTop + kRowHeight * row) / kMenuUnits; }

// Rounded down separately from the tops, so it can be a pixel less than the distance between two
// rows.
int SlotRowHeight(int screenHeight) { return screenHeight * kRowHeight / kMenuUnits; }

// The first row's top pixel itself counts as outside: at height 480, 128 gives -1 and 129 to 165
// give row 0.
int SlotRowAt(int y, int screenHeight) {
    if (y <= SlotRowTop(0, screenHeight) || y >= SlotRowTop(kSaveSlots, screenHeight)) return -1;
    int row = 0;
    while (row + 1 < kSaveSlots && y >= SlotRowTop(row + 1, screenHeight)) ++row;
    return row;
}
