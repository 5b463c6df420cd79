#include "ReplaceFile.h"

#include <string>

#include "FileReplace.h"
#include "NativePath.h"

int ReplaceFile(const char* path, const void* data, std::size_t size) {
    if (path == nullptr) return 0;
    return ReplaceFileContents(NativePath(path).c_str(), data, size);
}
