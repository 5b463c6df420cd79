/*
 * Passes a whole-file save to ReplaceFileContents, under the path NativePath gives.
 */
#include "ReplaceFile.h"

#include <string>

#include "FileReplace.h"
#include "NativePath.h"

int ReplaceFile(const char* path, const void* data, std::size_t size, bool* refused) {
    // Cleared first, so a null path or a success leaves it false.
    if (refused) *refused = false;
    if (path == nullptr) return 0;
    FileReplaceFailure failure{false, 0};
    const int replaced = ReplaceFileContents(NativePath(path).c_str(), data, size, &failure);
    if (!replaced && refused) *refused = failure.refused;
    return replaced;
}
