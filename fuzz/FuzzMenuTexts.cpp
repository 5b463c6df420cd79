// Any byte sequence as a menu texts file (UTF-16 units, big-endian behind a
// big-endian mark and little-endian otherwise, as the reader takes them): the
// parser gives NAME="text" lines whose name and text are each ended within
// their 128-unit fields, no more lines than the units could hold; then the
// manager's reader takes the same bytes from disk and sets the texts of the
// objects they name, without a renderer. The file is written into a folder
// of the target's own under the system's temporary folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "MenuManager3D.h"
#include "Objects3D.h"

namespace {

template <class T> T* Add(MenuManager3D& manager, const char* name) {
    T* object = new T;
    object->SetName(name);
    manager.AddObject(object, "");
    return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzFolder() + "/textmenu_en.txt";

    const bool bigEndian = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    std::vector<char16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        const uint8_t first = data[2 * i], second = data[2 * i + 1];
        units[i] = bigEndian ? char16_t(first << 8 | second) : char16_t(first | second << 8);
    }
    const std::vector<MenuTextLine> lines = ParseMenuTexts(units.data(), units.size());
    // A line takes at least its '=', two quotes and one unit skipped before it.
    if (lines.size() > units.size() / 4 + 1) std::abort();
    for (const MenuTextLine& line : lines) {
        if (!std::memchr(line.name, 0, sizeof line.name)) std::abort();
        bool ended = false;
        for (char16_t unit : line.text) ended = ended || unit == 0;
        if (!ended) std::abort();
    }

    WriteFuzzFile(path, data, size);
    MenuManager3D manager;
    Option3D* option = Add<Option3D>(manager, "O");
    Add<Text3D>(manager, "T");
    Add<Button3D>(manager, "B");
    manager.LoadTexts(path.c_str());
    if (option->choices.size() > lines.size()) std::abort();
    return 0;
}
