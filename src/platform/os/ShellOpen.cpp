#include "NativePath.h"
#include "windows.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kDefaultOpener = "xdg-open";
constexpr const char* kOpenerVariable = "KESTRANE_OPEN_COMMAND";
// Any result above 32 tells the caller the document is being opened.
constexpr std::intptr_t kStarted = 33;

HINSTANCE Result(std::intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// The program's file: a name with a slash as it stands, any other through
// PATH, as the shell finds it; "" when there is no such executable file.
std::string FindProgram(const char* program) {
    if (std::strchr(program, '/') != nullptr) return access(program, X_OK) == 0 ? std::string(program) : std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::string::size_type start = 0;
    while (start <= folders.size()) {
        std::string::size_type end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
        const std::string candidate = folder + "/" + program;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Text written from a forked process, where only async-signal-safe calls
// may be made: no stdio, no allocation.
void WriteText(const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void WriteNumber(int number) {
    char digits[16];
    char* end = digits + sizeof digits - 1;
    *end = '\0';
    unsigned value = number < 0 ? 0u : static_cast<unsigned>(number);
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && end > digits);
    WriteText(end);
}

// The opener runs with no blocked signals and default dispositions, since
// the game blocks, catches or ignores some and exec would pass the ignored
// ones and the mask on.
void ResetSignals() {
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Points the descriptor at /dev/null (left as it is when that cannot be
// opened).
void ToNull(int descriptor) {
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) return;
    if (null != descriptor) {
        dup2(null, descriptor);
        close(null);
    }
}

// How long the watcher keeps the game's error stream for a line about an
// opener that fails: one that cannot start, or finds no browser, ends within
// milliseconds. Past it the stream is let go, so that a pipe the game writes
// into (`kestrane 2>&1 | cat`) ends with the game and not with the browser.
constexpr long kReportWindowMilliseconds = 2000;
constexpr long kWatchStepMilliseconds = 10;

// Whether the opener ended within the report window (its status in
// *status); the window is waited out in steps, since the watcher may make
// only async-signal-safe calls.
bool EndedWithinReportWindow(pid_t opener, int* status) {
    const timespec step = {0, kWatchStepMilliseconds * 1000000L};
    for (long waited = 0; waited < kReportWindowMilliseconds; waited += kWatchStepMilliseconds) {
        const pid_t ended = waitpid(opener, status, WNOHANG);
        if (ended == opener) return true;
        if (ended < 0 && errno != EINTR) return false;
        nanosleep(&step, nullptr);
    }
    return false;
}

// The watcher: starts the opener, waits for it and writes one line when it
// could not start or ended in failure within the report window, then ends.
// It runs after the game's own child has ended, so it belongs to init and
// may outlive the game (a browser started in the foreground keeps the
// opener running). Both run in a session of their own, so that the game's
// terminal closing or its Ctrl+C does not reach the browser, and the opener
// holds none of the game's streams or files: /dev/null stands for all three
// streams.
[[noreturn]] void Watch(const char* program, char* const* arguments, const char* target) {
    ResetSignals();
    setsid();
    ToNull(STDIN_FILENO);
    ToNull(STDOUT_FILENO);
    close_range(STDERR_FILENO + 1, ~0u, 0);  // whatever else the game had open
    const pid_t opener = fork();
    if (opener == 0) {
        ToNull(STDERR_FILENO);
        execv(program, arguments);
        _exit(127);
    }
    int status = 0;
    if (opener > 0 && !EndedWithinReportWindow(opener, &status)) {
        ToNull(STDERR_FILENO);
        while (waitpid(opener, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    if (opener < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        WriteText(arguments[0]);
        WriteText(" could not open ");
        WriteText(target);
        if (opener < 0) {
            WriteText(": it could not be started\n");
        } else if (WIFSIGNALED(status)) {
            WriteText(": it was ended by signal ");
            WriteNumber(WTERMSIG(status));
            WriteText("\n");
        } else {
            WriteText(": it ended with status ");
            WriteNumber(WEXITSTATUS(status));
            WriteText("\n");
        }
    }
    _exit(0);
}

// Starts the watcher through a child that ends at once, and reaps that
// child before returning: the game never has a child left to reap, whatever
// its threads and signal handlers do, and the watcher is init's.
bool StartWatched(const std::string& program, const char* name, const std::string& target) {
    char* arguments[] = {const_cast<char*>(name), const_cast<char*>(target.c_str()), nullptr};
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const pid_t watcher = fork();
        if (watcher == 0) Watch(program.c_str(), arguments, target.c_str());
        _exit(watcher > 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The absolute path of an existing file, or "" when there is none.
std::string AbsolutePath(const char* path) {
    char* resolved = realpath(NativePath(path).c_str(), nullptr);
    if (resolved == nullptr) return std::string();
    std::string absolute(resolved);
    std::free(resolved);
    return absolute;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR, LPCSTR, INT) {
    if (file == nullptr || *file == '\0') return Result(ERROR_FILE_NOT_FOUND);
    if (verb != nullptr && strcasecmp(verb, "open") != 0) return Result(SE_ERR_NOASSOC);

    // Absolute, because the handler (a browser already running, say) may
    // resolve a relative path against a folder of its own.
    const std::string target = std::strstr(file, "://") != nullptr ? std::string(file) : AbsolutePath(file);
    if (target.empty()) {
        std::fprintf(stderr, "%s cannot be opened: it does not exist\n", file);
        return Result(ERROR_FILE_NOT_FOUND);
    }

    const char* program = std::getenv(kOpenerVariable);
    if (program == nullptr) program = kDefaultOpener;
    if (*program == '\0') return Result(SE_ERR_NOASSOC);

    const std::string found = FindProgram(program);
    if (found.empty()) {
        std::fprintf(stderr, "%s is not installed: %s cannot be opened\n", program, target.c_str());
        return Result(SE_ERR_NOASSOC);
    }
    if (!StartWatched(found, program, target)) {
        std::fprintf(stderr, "%s could not be started to open %s\n", program, target.c_str());
        return Result(SE_ERR_NOASSOC);
    }
    return Result(kStarted);
}
