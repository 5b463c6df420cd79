#include "FileReplace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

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

int ReplaceFileContents(const char* path, const void* data, std::size_t size, FileReplaceFailure* failure)
{
    FileReplaceFailure failed{false, 0};
    auto fail = [&](int error) {
        failed.error = error;
        if (failure)
            *failure = failed;
        return 0;
    };
    if (path == nullptr || (data == nullptr && size > 0))
        return fail(EINVAL);
    const std::string target = path;

    mode_t mode;
    struct stat old;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = kNewFileMode & ~mask;
    }

    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return fail(errno);
    failed.created = true;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, static_cast<const unsigned char*>(data), size) && fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return fail(error);
    }
    return 1;
}
