#include "Tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

FILE* Tools::FileOpen(const char* name, const char* mode) {
    // Opening a FIFO for reading would wait for a writer: a read-only open is
    // made without blocking (which changes nothing for a regular file), and
    // the caller looks at what it opened.
    FILE* file = nullptr;
    if (std::strcmp(mode, "rb") == 0 || std::strcmp(mode, "r") == 0) {
        const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        file = fd >= 0 ? fdopen(fd, mode) : nullptr;
        if (!file && fd >= 0) close(fd);
    } else {
        file = std::fopen(name, mode);
    }
    if (!file) std::cerr << "(!) Tools::FileOpen(" << name << ", " << mode << ") failed!" << std::endl;
    return file;
}
