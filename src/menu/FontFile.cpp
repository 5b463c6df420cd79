#include "FontFile.h"

#include <algorithm>
#include <vector>

#include <FileReport.h>
#include <RegularFile.h>

namespace {

// The largest font file read; the game's own is under a megabyte, the
// largest common fonts (whole-script CJK faces) some 20 MiB.
constexpr size_t kMaxFontFileBytes = size_t(64) << 20;
// All the font files open at once may take this many bytes: two files at the
// cap. Sizes of one file share its bytes and count once; the game itself
// opens one file of 0.7 MB.
constexpr size_t kFontMemoryBudget = size_t(128) << 20;
constexpr size_t kMegabyte = size_t(1) << 20;

// The font files open now, each held by the Fonts reading from it.
struct SharedFontFile {
    FileIdentity file;
    std::weak_ptr<const std::string> bytes;
    size_t size;
};

std::vector<SharedFontFile>& SharedFontFiles() {
    static std::vector<SharedFontFile> files;
    return files;
}

}  // namespace

std::shared_ptr<const std::string> ShareFontFile(const std::string& path) {
    FileIdentity identity;
    if (RegularFileIdentity(path.c_str(), &identity) != 1) return nullptr;
    std::vector<SharedFontFile>& files = SharedFontFiles();
    files.erase(std::remove_if(files.begin(), files.end(), [](const SharedFontFile& f) { return f.bytes.expired(); }),
                files.end());
    size_t held = 0;
    for (const SharedFontFile& shared : files) {
        if (shared.file == identity) {
            if (std::shared_ptr<const std::string> bytes = shared.bytes.lock()) return bytes;
        }
        held += shared.size;
    }
    std::string bytes;
    if (ReadRegularFile(path.c_str(), kMaxFontFileBytes, &bytes) != 1) return nullptr;
    if (bytes.size() > kFontMemoryBudget - held) {
        ReportFileLinef("%s : font of %zu bytes, past the font memory budget of %zu MB (%zu MB in use): not loaded",
                        path.c_str(), bytes.size(), kFontMemoryBudget / kMegabyte, held / kMegabyte);
        return nullptr;
    }
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    files.push_back({identity, shared, shared->size()});
    return shared;
}
