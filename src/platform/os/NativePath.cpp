#include "NativePath.h"

#include <algorithm>

#include <FileReport.h>

std::string NativePath(const char* path) {
    if (path == nullptr) return std::string();
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    // "%s\\config.ini" from the default ".\\" doubles the separator: one is
    // kept, so that a file has one spelling in what the game prints.
    native.erase(std::unique(native.begin(), native.end(), [](char a, char b) { return a == '/' && b == '/'; }),
                 native.end());
    return native;
}

std::string AbsoluteNativePath(const char* path) { return AbsoluteFilePath(NativePath(path)); }
