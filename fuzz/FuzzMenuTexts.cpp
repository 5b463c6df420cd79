// Any byte sequence as a menu texts file (UTF-16 little-endian units): the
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

template <class T>
T* Add(MenuManager3D& manager, const char* name) {
  T* object = new T;
  object->SetName(name);
  manager.AddObject(object, "");
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzFolder() + "/textmenu_en.txt";

  std::vector<char16_t> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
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
