#include "FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FilesLocal.h"
#include "RegularFile.h"

int (*kestrane::files::replaceSync)(int fd) = fsync;

namespace {

constexpr mode_t kNewFileMode = 0666;

// Tries at most this many names for the temporary before giving up: each
// one taken already (a crash's leftover, another process's save) costs one.
constexpr int kTemporaryNameTries = 100;

// Creates a new file beside target named target + "." + six letters or
// digits and returns its descriptor (-1 with errno when none could be made).
// A new file is created with 0666 and the kernel takes the umask (or the
// folder's default ACL) off, as for any file the process creates: reading
// the umask would mean setting it for a moment, for the whole process, and
// a file another thread (the screenshot writer) created meanwhile would
// escape it. A replacement is created private and given the old file's mode
// once it is written.
int CreateTemporary(const std::string& target, bool replacing, std::string* temporary) {
    static std::atomic<unsigned int> counter{0};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        // Different in every call of every thread and process, so that a
        // name is rarely taken twice.
        uint64_t seed = std::chrono::steady_clock::now().time_since_epoch().count();
        seed ^= (uint64_t(getpid()) << 32) ^ (uint64_t(counter.fetch_add(1)) * 0x9E3779B97F4A7C15u);
        std::string name = target + ".";
        for (int i = 0; i < 6; ++i, seed /= 62) name += kLetters[seed % 62];
        const int fd =
            open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, replacing ? 0600 : kNewFileMode);
        if (fd >= 0) {
            *temporary = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// The kernel's own bound on links followed in one path lookup (SYMLOOP_MAX).
constexpr int kMaxLinkHops = 40;

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The file a path finally names, through any chain of symbolic links, so
// that the rename replaces that file instead of the link. A link that names
// nothing yet gives the path it names, where the file is then created.
// False (errno ELOOP) when the chain does not end.
bool FollowLinks(const std::string& path, std::string* target) {
    std::string at = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status;
        if (lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            *target = at;
            return true;
        }
        std::vector<char> named(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1);
        const ssize_t length = readlink(at.c_str(), named.data(), named.size());
        if (length < 0 || static_cast<std::size_t>(length) >= named.size()) {
            *target = at;
            return true;
        }
        std::string next(named.data(), static_cast<std::size_t>(length));
        // A relative link is read from the folder that holds the link.
        const std::size_t slash = at.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = at.substr(0, slash + 1) + next;
        at = next;
    }
    errno = ELOOP;
    return false;
}

// The folder that holds path, flushed after the rename: the new name lives
// in it. A file system that cannot flush a folder loses nothing the rename
// had not already made, so this cannot fail the replacement.
void SyncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    kestrane::files::replaceSync(fd);
    close(fd);
}

}  // namespace

int ReplaceFileContents(const char* path, const void* data, std::size_t size, FileReplaceFailure* failure) {
    FileReplaceFailure failed{false, 0};
    // errno says why too, for a caller that passes no failure.
    auto fail = [&](int error) {
        failed.error = error;
        if (failure) *failure = failed;
        errno = error;
        return 0;
    };
    auto refuse = [&](int error, const std::string& why) {
        ReportRefusedFile(path, why.c_str());
        failed.refused = true;
        return fail(error);
    };
    if (path == nullptr || (data == nullptr && size > 0)) return fail(EINVAL);
    std::string target;
    if (!FollowLinks(path, &target)) return refuse(ELOOP, "symbolic link loop, not written");

    // Only a regular file is replaced, or nothing: renaming over a device
    // node, a FIFO or a socket would put a file where the system keeps
    // something else (a link to /dev/null would replace the system's own).
    bool replacing = false;
    struct stat old;
    if (lstat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            const std::string why = "not a regular file, not written";
            return refuse(EINVAL, target == path ? why : "names " + target + ", " + why);
        }
        replacing = true;
    }

    std::string temporary;
    const int fd = CreateTemporary(target, replacing, &temporary);
    if (fd < 0) return fail(errno);
    failed.created = true;
    // The content reaches the disk before the new name does: after a power
    // cut the file is then the old one or the whole new one, never empty.
    bool ok = (!replacing || fchmod(fd, old.st_mode & 07777) == 0) &&
              WriteAll(fd, static_cast<const unsigned char*>(data), size) && kestrane::files::replaceSync(fd) == 0;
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
    SyncFolderOf(target);
    return 1;
}
