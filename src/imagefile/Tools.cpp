#include "Tools.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "RegularFile.h"

namespace {

bool ModeIs(const char* mode, const char* text, const char* binary) {
    return std::strcmp(mode, text) == 0 || std::strcmp(mode, binary) == 0;
}

}  // namespace

FILE* Tools::FileOpen(const char* name, const char* mode) {
    FILE* file = nullptr;
    if (!name || !mode) {
        errno = EINVAL;
    } else if (ModeIs(mode, "r", "rb")) {
        file = OpenRegularFile(name);
    } else if (ModeIs(mode, "w", "wb")) {
        file = OpenRegularFileForWriting(name, false);
    } else if (ModeIs(mode, "a", "ab")) {
        file = OpenRegularFileForWriting(name, true);
    } else {
        errno = EINVAL;  // no caller reads and writes one file
    }
    if (!file) {
        const int error = errno;  // why, for the caller that asks
        // One write, so that a line of the screenshot writer's thread never
        // lands inside it.
        std::cerr << std::string("(!) Tools::FileOpen(") + (name ? name : "") + ", " + (mode ? mode : "") +
                         ") failed!\n";
        std::cerr.flush();
        errno = error;
    }
    return file;
}
