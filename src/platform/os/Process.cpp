#include "Process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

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

void CatchTerminationSignals(void (*handler)(int)) {
    struct sigaction request = {};
    request.sa_handler = handler;
    sigemptyset(&request.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(signal, &request, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &ignore, nullptr);
}
