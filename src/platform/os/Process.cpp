#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t terminationRequested = 0;

// Made before any signal can arrive: the handler may only write it.
char overdueLine[128];
size_t overdueLength = 0;

void RequestTermination(int) {
    if (terminationRequested != 0) return;
    terminationRequested = 1;
    const int saved = errno;
    alarm(kTerminationGraceSeconds);
    errno = saved;
}

// The watchdog's end: async-signal-safe calls only, since it may interrupt
// anything, the allocator included.
void EndOverdue(int) {
    if (terminationRequested == 0) return;  // an alarm nobody here asked for
    size_t written = 0;
    while (written < overdueLength) {
        const ssize_t n = write(STDERR_FILENO, overdueLine + written, overdueLength - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    _exit(kTerminationOverdueStatus);
}

// The folder of the executable as the kernel knows it: argv[0] may be a
// bare name found through PATH, or relative to a folder left long ago.
std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::string();
    path.resize(static_cast<std::size_t>(length));
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

int EnterProgramFolder() {
    const std::string folder = ProgramFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "Cannot find the folder of the game's executable: %s\n", std::strerror(errno));
        return 0;
    }
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "Cannot enter the game's folder %s: %s\n", folder.c_str(), std::strerror(errno));
        return 0;
    }
    return 1;
}

void CatchTerminationSignals() {
    const int length = std::snprintf(overdueLine, sizeof overdueLine,
                                     "The game was still running %u s after it was asked to end: it stops now\n",
                                     kTerminationGraceSeconds);
    overdueLength = length > 0 ? std::min(static_cast<size_t>(length), sizeof overdueLine - 1) : 0;
    struct sigaction watchdog = {};
    watchdog.sa_handler = EndOverdue;
    sigemptyset(&watchdog.sa_mask);
    sigaction(SIGALRM, &watchdog, nullptr);
    struct sigaction request = {};
    request.sa_handler = RequestTermination;
    sigemptyset(&request.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(signal, &request, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &ignore, nullptr);
}

int TerminationRequested() { return terminationRequested != 0 ? 1 : 0; }
