#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>

#include "FileReport.h"

namespace {

// What a refusal says, by the way the file was asked for.
struct Refusals {
    const char* notRegular;
    const char* linkLoop;
};
constexpr Refusals kForReading{"not a regular file, not read", "symbolic link loop, not read"};
constexpr Refusals kForWriting{"not a regular file, not written", "symbolic link loop, not written"};

// What tells one refused file from another under the same path: its kind
// and identity when it could be looked at (a folder replaced by a FIFO is
// another refusal), nothing more when it could not.
std::string Identity(const struct stat* info) {
    if (!info) return std::string();
    return std::to_string(info->st_mode & S_IFMT) + ":" + std::to_string(info->st_dev) + ":" +
           std::to_string(info->st_ino);
}

void Refuse(const char* path, const char* why, const struct stat* info) {
    const int error = errno;
    try {
        ReportFileLine(std::string(path) + " : " + why, Identity(info));
    } catch (const std::bad_alloc&) {
        // Without room for the line's text, the refusal goes unsaid.
    }
    errno = error;
}

// The file at path as it is now, for a refusal whose open gave no
// descriptor; null when nothing can be looked at.
const struct stat* LookAt(const char* path, struct stat* info) { return stat(path, info) == 0 ? info : nullptr; }

// O_NONBLOCK makes opening a FIFO return at once (for reading) or fail with
// ENXIO when no one reads it (for writing); it changes nothing for a regular
// file. O_NOCTTY keeps a terminal device from becoming ours.
// 1 with the descriptor in *fd; 0 after the refusal's line (errno EINVAL or
// ELOOP); -1 when open failed for another reason (errno says which, no line).
int OpenChecked(const char* path, int flags, int* fd) {
    if (!path) {
        errno = ENOENT;
        return -1;
    }
    const Refusals& say = (flags & O_ACCMODE) == O_RDONLY ? kForReading : kForWriting;
    *fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (*fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            Refuse(path, say.linkLoop, nullptr);
            errno = ELOOP;
            return 0;
        }
        // ENXIO: a FIFO without a reader or a socket; EISDIR: a folder
        // opened for writing.
        if (error != ENXIO && error != EISDIR) return -1;
        struct stat info;
        Refuse(path, say.notRegular, LookAt(path, &info));
        errno = EINVAL;
        return 0;
    }
    struct stat info;
    const bool looked = fstat(*fd, &info) == 0;
    if (!looked || !S_ISREG(info.st_mode)) {
        close(*fd);
        Refuse(path, say.notRegular, looked ? &info : nullptr);
        errno = EINVAL;
        return 0;
    }
    return 1;
}

}  // namespace

void ReportRefusedFile(const char* path, const char* why) {
    struct stat info;
    Refuse(path, why, path ? LookAt(path, &info) : nullptr);
}

std::FILE* OpenRegularFile(const char* path) {
    int fd;
    if (OpenChecked(path, O_RDONLY, &fd) != 1) return nullptr;
    std::FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

int ReadRegularFile(const char* path, std::size_t limit, std::string* bytes) {
    bytes->clear();
    int fd;
    const int opened = OpenChecked(path, O_RDONLY, &fd);
    if (opened != 1) return opened;
    // One byte past the limit tells a file that is too large from one that
    // is exactly as large as allowed, whatever its size said a moment ago.
    // A file already past the limit is refused without a read; otherwise the
    // size it has now is reserved at once (one that grows meanwhile is still
    // read only up to its limit), so that a picture near the cap takes its
    // own size and not twice that while the string doubles.
    const char* fault = nullptr;
    struct stat info;
    const bool sized = fstat(fd, &info) == 0 && info.st_size > 0;
    if (sized && static_cast<std::uintmax_t>(info.st_size) > limit) {
        fault = "file too large, not read";
    } else if (sized) {
        try {
            bytes->reserve(std::min(static_cast<std::size_t>(info.st_size), limit) + 1);
        } catch (const std::bad_alloc&) {
            fault = "out of memory, not read";
        }
    }
    char block[65536];
    while (!fault && bytes->size() <= limit) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;
        if (got < 0) {
            fault = "read error";
            break;
        }
        try {
            bytes->append(block, static_cast<std::size_t>(got));
        } catch (const std::bad_alloc&) {
            fault = "out of memory, not read";
        }
    }
    close(fd);
    if (!fault && bytes->size() > limit) fault = "file too large, not read";
    if (fault) {
        std::string().swap(*bytes);
        ReportRefusedFile(path, fault);
        errno = EINVAL;
        return 0;
    }
    return 1;
}

std::FILE* OpenRegularFileForWriting(const char* path, bool append) {
    // The file is emptied only once it is known to be a regular file.
    int fd;
    if (OpenChecked(path, O_WRONLY | O_CREAT | (append ? O_APPEND : 0), &fd) != 1) return nullptr;
    if (!append && ftruncate(fd, 0) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, append ? "ab" : "wb");
    if (!file) close(fd);
    return file;
}

int RegularFileIdentity(const char* path, FileIdentity* identity) {
    int fd;
    const int opened = OpenChecked(path, O_RDONLY, &fd);
    if (opened != 1) return opened;
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    close(fd);
    if (!known) return -1;
    identity->device = static_cast<std::uint64_t>(info.st_dev);
    identity->inode = static_cast<std::uint64_t>(info.st_ino);
    return 1;
}
