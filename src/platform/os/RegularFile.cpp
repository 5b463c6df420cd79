#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

void Refuse(const char* path, const char* why) { std::fprintf(stderr, "%s : %s\n", path, why); }

// O_NONBLOCK makes opening a FIFO return at once (for reading) or fail with
// ENXIO when no one reads it (for writing); it changes nothing for a regular
// file. O_NOCTTY keeps a terminal device from becoming ours.
// 1 with the descriptor in *fd; 0 after the refusal's line; -1 when open
// failed for another reason (errno says which, no line).
int OpenChecked(const char* path, int flags, int* fd) {
    if (!path) {
        errno = ENOENT;
        return -1;
    }
    const char* refusal =
        (flags & O_ACCMODE) == O_RDONLY ? "not a regular file, not read" : "not a regular file, not written";
    *fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (*fd < 0) {
        if (errno != ENXIO && errno != EISDIR) return -1;
        Refuse(path, refusal);
        errno = EINVAL;
        return 0;
    }
    struct stat info;
    if (fstat(*fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(*fd);
        Refuse(path, refusal);
        errno = EINVAL;
        return 0;
    }
    return 1;
}

}  // namespace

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
    char block[65536];
    bool failed = false;
    while (bytes->size() <= limit) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            failed = got < 0;
            break;
        }
        bytes->append(block, static_cast<std::size_t>(got));
    }
    close(fd);
    if (failed || bytes->size() > limit) {
        bytes->clear();
        Refuse(path, failed ? "read error" : "file too large, not read");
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
