// Any save-slot file gives its slot the header fields the file holds, read
// as little-endian 32-bit integers in header order, and keeps every field
// the file is too short to reach; a slot without a file is marked empty.
// Every label built from any header fits its buffer and is terminated.
#include "GameTexts.h"
#include "SaveSlots.h"
#include "Settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzFolder.h"

namespace {

constexpr int kKept = 0x5A5A5A5A;  // what a field holds before the read

int IntAt(const uint8_t* bytes) {
    return static_cast<int>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                            uint32_t(bytes[3]) << 24);
}

int Expected(const uint8_t* data, size_t size, size_t offset) {
    return offset + 4 <= size ? IntAt(data + offset) : kKept;
}

void CheckLabel(const SaveSlotInfo& slot) {
    for (size_t capacity : {size_t(1), size_t(7), size_t(30), size_t(128)}) {
        char16_t label[130];
        for (char16_t& unit : label) unit = 0x7777;
        FormatSlotLabel(slot, label, capacity);
        if (WideLength(label) >= capacity || label[capacity] != 0x7777) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        std::snprintf(PlayerDataPath, sizeof PlayerDataPath, "%s", FuzzFolder().c_str());
        std::filesystem::create_directory(FuzzFolder() + "/save");
        GameText[kTextNameStem - 1].Set(u"Joueur ");
        GameText[kTextEmptySlot - 1].Set(u"Emplacement vide");
        return true;
    }();
    (void)ready;
    // Slot 1 holds the input; slot 2 has no file.
    WriteFuzzFile(FuzzFolder() + "/save/save1.sav", data, size);

    SaveSlotInfo slots[kSaveSlots];
    for (SaveSlotInfo& slot : slots) {
        slot.mode = kKept;
        for (int& d : slot.date) d = kKept;
        for (int& t : slot.time) t = kKept;
    }
    ReadSaveSlots(slots);

    const SaveSlotInfo& slot = slots[0];
    // The header: mode, an ignored integer, eight ignored bytes, three date
    // numbers, two time numbers; the reads stop where the file ends.
    if (slot.mode != Expected(data, size, 0)) std::abort();
    for (int i = 0; i < 3; ++i)
        if (slot.date[i] != Expected(data, size, 16 + 4 * size_t(i))) std::abort();
    for (int i = 0; i < 2; ++i)
        if (slot.time[i] != Expected(data, size, 28 + 4 * size_t(i))) std::abort();
    if (slots[1].mode != -1 || slots[1].date[0] != kKept) std::abort();

    CheckLabel(slot);
    CheckLabel(slots[1]);
    return 0;
}
