#include "NativePath.h"
#include "windows.h"

#include <sys/stat.h>

namespace {

// Folders get every permission the user's umask allows, as mkdir(1) gives.
constexpr mode_t kFolderMode = 0777;

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int _mkdir(const char* path) {
    if (path == nullptr) return -1;
    return mkdir(NativePath(path).c_str(), kFolderMode) == 0 ? 0 : -1;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) { return _mkdir(path) == 0 ? TRUE : FALSE; }

int MakeFolders(const char* path) {
    const std::string native = NativePath(path);
    const std::string::size_type lastSeparator = native.rfind('/');
    if (lastSeparator == std::string::npos) return 0;
    for (std::string::size_type separator = native.find('/'); separator != std::string::npos;
         separator = native.find('/', separator + 1)) {
        // An empty part (the root of "/a/" or the gap in "a//b") names no new folder.
        if (separator > 0 && native[separator - 1] != '/') mkdir(native.substr(0, separator).c_str(), kFolderMode);
    }
    const std::string outermost = lastSeparator == 0 ? "/" : native.substr(0, lastSeparator);
    return IsFolder(outermost) ? 1 : 0;
}
