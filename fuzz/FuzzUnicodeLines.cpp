// Any file given to the UTF-16 line reader is accepted or refused by its
// mark as the mark test says, and an accepted file gives exactly the lines
// an independent reading finds: in the mark's byte order, at most 1023 units
// a line, each cut at its first control unit, a lone last byte dropped.
#include "UnicodeFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzFolder.h"
#include "Utf16Lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzFolder() + "/lines.txt";
    WriteFuzzFile(path, data, size);
    const Utf16Reading expected = ReadUtf16Lines(data, size);

    UnicodeFile file;
    if (file.Open(path.c_str(), UnicodeFile::kRead) != (expected.accepted ? 1 : 0)) std::abort();
    // A refused file is left open for its owner, who closes it unread.
    if (!expected.accepted) {
        file.Close();
        return 0;
    }
    UnicodeText line;
    std::size_t count = 0;
    while (file.ReadLine(line)) {
        if (count >= expected.lines.size()) std::abort();
        const std::u16string& wanted = expected.lines[count++];
        if (line.length != wanted.size() || WideLength(line.Text()) != line.length ||
            std::u16string(line.Text(), line.length) != wanted)
            std::abort();
    }
    if (count != expected.lines.size()) std::abort();
    // Nothing is left: the line stays as it was.
    const std::uint32_t kept = line.length;
    if (file.ReadLine(line) || line.length != kept) std::abort();
    file.Close();
    return 0;
}
