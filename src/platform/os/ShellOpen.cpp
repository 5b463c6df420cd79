#include "NativePath.h"
#include "windows.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <strings.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

constexpr const char* kDefaultOpener = "xdg-open";
constexpr const char* kOpenerVariable = "KESTRANE_OPEN_COMMAND";
// Any result above 32 tells the caller the document is being opened.
constexpr std::intptr_t kStarted = 33;

HINSTANCE Result(std::intptr_t code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

// The opener starts with no blocked signals and default dispositions, since
// the game (or SDL) may block or ignore some and exec would pass that on.
bool Spawn(const char* program, const std::string& argument, pid_t* pid)
{
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* arguments[] = {const_cast<char*>(program), const_cast<char*>(argument.c_str()), nullptr};
    const int error = posix_spawnp(pid, program, nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    return error == 0;
}

// A thread of its own waits for exactly this child, so it never stays behind
// as a zombie, and the program's signal handlers and other children are left
// alone. When the program ends first, the child is handed to init.
void ReapInBackground(pid_t pid)
{
    try {
        std::thread([pid] {
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the finished child waits until the program exits.
    }
}

// The absolute path of an existing file, or "" when there is none.
std::string AbsolutePath(const char* path)
{
    char* resolved = realpath(NativePath(path).c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string absolute(resolved);
    std::free(resolved);
    return absolute;
}

} // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, INT)
{
    if (file == nullptr || *file == '\0')
        return Result(ERROR_FILE_NOT_FOUND);
    if (verb != nullptr && strcasecmp(verb, "open") != 0)
        return Result(SE_ERR_NOASSOC);

    // Absolute, because the handler (a browser already running, say) may
    // resolve a relative path against a folder of its own.
    const std::string target = std::strstr(file, "://") != nullptr ? std::string(file) : AbsolutePath(file);
    if (target.empty())
        return Result(ERROR_FILE_NOT_FOUND);

    const char* program = std::getenv(kOpenerVariable);
    if (program == nullptr)
        program = kDefaultOpener;
    if (*program == '\0')
        return Result(SE_ERR_NOASSOC);

    pid_t pid;
    if (!Spawn(program, target, &pid))
        return Result(SE_ERR_NOASSOC);
    ReapInBackground(pid);
    return Result(kStarted);
}
