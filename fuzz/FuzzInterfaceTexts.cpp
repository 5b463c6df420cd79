// Any interface-text file either fills all 41 lines, exactly as an
// independent reading of the file gives them, or is refused; the lines it
// did give stay set, and the default names built from line 1 fit their
// buffers whatever line 1 holds.
#include "GameTexts.h"
#include "Settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "FuzzFolder.h"
#include "Utf16Lines.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    KeepArtifactsInTheStartingFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The texts are read from "data/text_<Lang>.txt" of the working directory.
    const InsideFuzzFolder inside;
    static const bool ready = [] {
        std::filesystem::create_directory("data");
        std::strcpy(Lang, "fz");
        return true;
    }();
    (void)ready;
    WriteFuzzFile("data/text_fz.txt", data, size);
    for (UnicodeText& line : GameText) line.Clear();

    const Utf16Reading expected = ReadUtf16Lines(data, size);
    const int loaded = LoadTexts();
    const std::size_t read = expected.accepted ? expected.lines.size() : 0;
    if (loaded != (read >= kGameTextLines ? 1 : 0)) std::abort();
    for (int n = 1; n <= kGameTextLines; ++n) {
        const UnicodeText& line = GameTextLine(n);
        const std::u16string text(line.Text(), line.length);
        if (std::size_t(n) <= read) {
            if (text != expected.lines[n - 1] || WideLength(line.Text()) != line.length) std::abort();
        } else if (line.text != nullptr) {
            std::abort();
        }
    }

    char16_t name[kNameUnits + 2];
    name[kNameUnits + 1] = 0x7777;
    DefaultPlayerName(2, name);
    if (name[kNameUnits + 1] != 0x7777 || WideLength(name) > kNameUnits) std::abort();
    return 0;
}
