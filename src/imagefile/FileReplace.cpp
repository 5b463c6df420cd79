#include "FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "RegularFile.h"

int (*FileReplaceSync)(int fd) = fsync;

namespace {

constexpr mode_t kNewFileMode = 0666;

// The process's umask. Linux reports it in /proc/self/status; reading it
// with umask() means setting it for a moment, which would let a file that
// another thread (the screenshot writer) creates meanwhile escape it.
mode_t CurrentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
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
    FileReplaceSync(fd);
    close(fd);
}

}  // namespace

int ReplaceFileContents(const char* path, const void* data, std::size_t size, FileReplaceFailure* failure) {
    FileReplaceFailure failed{false, 0};
    auto fail = [&](int error) {
        failed.error = error;
        if (failure) *failure = failed;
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
    mode_t mode;
    struct stat old;
    if (lstat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            const std::string why = "not a regular file, not written";
            return refuse(EINVAL, target == path ? why : "names " + target + ", " + why);
        }
        mode = old.st_mode & 07777;
    } else {
        mode = kNewFileMode & ~CurrentUmask();
    }

    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return fail(errno);
    failed.created = true;
    // The content reaches the disk before the new name does: after a power
    // cut the file is then the old one or the whole new one, never empty.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, static_cast<const unsigned char*>(data), size) &&
              FileReplaceSync(fd) == 0;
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
