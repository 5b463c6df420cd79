// The error stream that never blocks. A pipe whose reader does not read, a
// socket whose reader has stopped, or a terminal stopped with Ctrl+S,
// blocks a write for good; O_NONBLOCK set on descriptor 2 would change the
// open file description the shell and every program sharing the stream
// hold. So a pipe, a FIFO or a terminal is opened once more, through /proc,
// as a description of this process alone that never blocks; a socket,
// which cannot be opened again, is sent to with MSG_DONTWAIT; a regular
// file never waits for a reader and is written as it is.
#include "ErrorStream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Process.h"

namespace {

enum class ErrorStream { None, File, Socket, Reopened };
ErrorStream errorStream = ErrorStream::None;
int quietErrors = -1;  // the reopened description, above the standard three

// How often a line that finds no room in the error stream looks at the
// termination flag before the request: a signal handled on another thread
// does not interrupt its wait.
constexpr int kStreamLookIntervalMs = 20;

int StreamDescriptor() { return errorStream == ErrorStream::Reopened ? quietErrors : STDERR_FILENO; }

// One try at writing, which never waits: the count written, or -1 with errno.
ssize_t TryWrite(const char* bytes, size_t count) {
    if (errorStream == ErrorStream::Socket) return send(STDERR_FILENO, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    return write(StreamDescriptor(), bytes, count);
}

// The write function of the stdio stream that stands for stderr, which every
// line of the game and of its libraries goes through. A line that finds no
// room waits before the request and is dropped after it, whatever thread
// writes it; so a line waiting when the request comes lets go of the
// stream's lock within kStreamLookIntervalMs and the shut-down's lines go on.
ssize_t WriteErrorStream(void*, const char* bytes, size_t count) {
    const int saved = errno;
    const size_t written = WriteErrorBytes(bytes, count, true);
    if (written < count && TerminationRequested() == 0) return written > 0 ? static_cast<ssize_t>(written) : -1;
    errno = saved;
    return static_cast<ssize_t>(count);  // written, or dropped after the request
}

// Points stderr at a stdio stream of WriteErrorStream's, unbuffered as
// stderr is. A regular file needs none: it never waits for a reader.
void RouteStandardError() {
    if (errorStream != ErrorStream::Socket && errorStream != ErrorStream::Reopened) return;
    const cookie_io_functions_t io = {nullptr, WriteErrorStream, nullptr, nullptr};
    FILE* stream = fopencookie(nullptr, "w", io);
    if (stream == nullptr) return;
    setvbuf(stream, nullptr, _IONBF, 0);
    std::fflush(stderr);
    stderr = stream;
}

// Decides how the stream is written.
void ChooseErrorStream() {
    struct stat stream;
    if (fstat(STDERR_FILENO, &stream) != 0) return;  // closed: nowhere to write
    if (S_ISREG(stream.st_mode) || S_ISBLK(stream.st_mode)) {
        errorStream = ErrorStream::File;
        return;
    }
    if (S_ISSOCK(stream.st_mode)) {
        errorStream = ErrorStream::Socket;
        return;
    }
    const int opened = open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) return;  // a FIFO without a reader, no /proc: the line cannot go without waiting
    // Kept off descriptors 0 and 1, which may be closed and would then be taken.
    const int kept = fcntl(opened, F_DUPFD_CLOEXEC, 3);
    close(opened);
    if (kept < 0) return;
    quietErrors = kept;
    errorStream = ErrorStream::Reopened;
}

}  // namespace

void PrepareErrorStream() {
    ChooseErrorStream();
    RouteStandardError();
}

void QuietenErrorStream() {
    if (errorStream == ErrorStream::Reopened) dup2(quietErrors, STDERR_FILENO);
}

size_t WriteErrorBytes(const char* bytes, size_t count, bool waitForRoom) {
    if (errorStream == ErrorStream::None) return 0;
    size_t written = 0;
    while (written < count) {
        const ssize_t n = TryWrite(bytes + written, count - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!full || !waitForRoom || TerminationRequested() != 0) break;  // gone, or dropped
        pollfd room = {StreamDescriptor(), POLLOUT, 0};
        poll(&room, 1, kStreamLookIntervalMs);
    }
    return written;
}
