#include "ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "NativePath.h"

namespace {

constexpr mode_t kNewFileMode = 0666;

bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

int ReplaceFile(const char* path, const void* data, std::size_t size)
{
    if (path == nullptr || (data == nullptr && size > 0))
        return 0;
    const std::string native = NativePath(path);

    mode_t mode;
    struct stat old;
    if (stat(native.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = kNewFileMode & ~mask;
    }

    std::string temporary = native + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return 0;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, static_cast<const unsigned char*>(data), size) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), native.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok ? 1 : 0;
}
