#pragma once

#include <cstddef>

// The save-slot page's records: the headers of "%s\\save\\save%d.sav" in
// the settings folder, slots 1 to 5. Nothing writes a save file; the page
// only shows what the headers say.
constexpr int kSaveSlots = 5;

struct SaveSlotInfo {
    int mode = -1;  // the stored game's mode (4 one player); -1 no file
    int date[3] = {};
    int time[2] = {};
};

// Reads the five headers (36 bytes: mode, an ignored int, eight ignored
// bytes, three date numbers, two time numbers, little-endian). A file that
// does not open makes its slot's mode -1 and leaves the rest; a file too
// short for its header keeps the fields it does not reach.
void ReadSaveSlots(SaveSlotInfo slots[kSaveSlots]);

// The slot's label: "d1\d2\d3 - t1 : t2 - 1 " then interface text line 1
// for a one-player game ("- 2 " for any other mode), or text line 32 for an
// empty slot. Writes at most capacity - 1 units and a terminator.
void FormatSlotLabel(const SaveSlotInfo& slot, char16_t* label, std::size_t capacity);

// The rows lie on the page's panel, which the menus' camera scales with the
// screen's height: 48 of the menus' units (the camera sees 600 from the
// screen's top to its bottom) high each, the first from 140 units above the
// screen's middle, which on a 600-pixel screen is 48 pixels from y 160.
int SlotRowTop(int row, int screenHeight);
int SlotRowHeight(int screenHeight);
// The row (0 to 4) under a pointer at height y, or -1: y must lie below the
// first row's top and above the last row's bottom.
int SlotRowAt(int y, int screenHeight);
