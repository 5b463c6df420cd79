// Any byte sequence as the credits file: the credits reader keeps at most
// its bounds of lines and characters, every line cut before its first
// character below 32; the kinds and the scroll of those lines stay within
// the list. The file is written into a folder of the target's own under the
// system's temporary folder, which the target works in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "Pages.h"
#include "Settings.h"
#include "UnicodeFile.h"

namespace {

const size_t kMaxLines = 1024;
const size_t kMaxUnits = 64 * 1024;

// The reader opens "data/credit_%s.txt" below the working directory.
bool FillOwnFolder() {
    std::filesystem::create_directories(FuzzFolder() + "/data");
    std::strcpy(Lang, "en");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    KeepArtifactsInTheStartingFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InsideFuzzFolder inside;
    [[maybe_unused]] static const bool entered = FillOwnFolder();
    WriteFuzzFile("data/credit_en.txt", data, size);

    std::vector<UnicodeText> lines;
    ReadCreditsFile(lines);
    if (lines.size() > kMaxLines) std::abort();
    size_t units = 0;
    std::vector<CreditLine> credits;
    for (const UnicodeText& line : lines) {
        units += line.length;
        for (size_t i = 0; i < line.length; ++i) {
            if (line.text[i] < 32) std::abort();
        }
        const char16_t* shown = nullptr;
        CreditLine credit;
        credit.kind = CreditKindOf(line, &shown);
        if (!shown) std::abort();
        credit.textId = credit.kind == CreditLine::kBlank ? -1 : int(credits.size());
        credits.push_back(credit);
    }
    if (units > kMaxUnits) std::abort();
    ScrollCredits(credits, 20, 32, 600, 504.0f, 1.0f, [&](int index, int) {
        if (index < 0 || size_t(index) >= credits.size()) std::abort();
    });
    return 0;
}
