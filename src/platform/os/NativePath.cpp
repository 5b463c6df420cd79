#include "NativePath.h"

#include <algorithm>

std::string NativePath(const char* path) {
    if (path == nullptr) return std::string();
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}
