// The reporter of lines about files. One mutex, reportLock, guards every
// piece of state below: the main thread and the screenshot writer both
// report, and a line is written once. Each line goes to the error stream
// whole, in one write, after the lock is let go: a stream that takes its
// time holds up only the thread writing to it.
#include "FileReport.h"

#include "FilesLocal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>

namespace kestrane::files {

std::mutex reportLock;
std::set<std::string> said;
std::size_t bytesSaid = 0;
std::size_t heldBack = 0;
bool boundSaid = false;

}  // namespace kestrane::files

using namespace kestrane::files;

namespace {

bool exitLineArranged = false;

// The count of lines held back, at the end of a run that had any.
void SayHeldBack() {
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> hold(reportLock);
        count = heldBack;
    }
    if (count == 0) return;
    std::fprintf(stderr, "(!) %zu more lines about files were not shown\n", count);
    std::fflush(stderr);
}

constexpr char kBoundLine[] = "(!) Too many lines about files: the rest of this run's are not shown\n";

// With reportLock held. True when the line is to be written; *sayBound set
// when it is the first held back, after which kBoundLine is written.
bool FirstTime(const std::string& text, const std::string& identity, bool* sayBound) {
    try {
        std::string key = text;
        if (!identity.empty()) {
            key += '\0';
            key += identity;
        }
        if (said.count(key) != 0) return false;
        if (said.size() < kMaxFileReportLines && bytesSaid + text.size() + 1 <= kMaxFileReportBytes) {
            said.insert(std::move(key));
            bytesSaid += text.size() + 1;
            return true;
        }
    } catch (const std::bad_alloc&) {
        // Without room to remember the line it is held back like one past
        // the bound: a line said again and again is what this file prevents.
    }
    ++heldBack;
    if (!boundSaid) {
        boundSaid = true;
        *sayBound = true;
        if (!exitLineArranged) exitLineArranged = std::atexit(SayHeldBack) == 0;
    }
    return false;
}

}  // namespace

void ReportFileLine(const std::string& text, const std::string& identity) {
    const int error = errno;
    bool sayBound = false;
    bool say = false;
    {
        std::lock_guard<std::mutex> hold(reportLock);
        say = FirstTime(text, identity, &sayBound);
    }
    if (say) {
        try {
            const std::string line = text + '\n';
            std::fwrite(line.data(), 1, line.size(), stderr);
        } catch (const std::bad_alloc&) {
            // Without room for the line and its end, the line goes unsaid.
        }
        std::fflush(stderr);
    }
    if (sayBound) {
        std::fputs(kBoundLine, stderr);
        std::fflush(stderr);
    }
    errno = error;
}

void ReportFileLine(const std::string& text) { ReportFileLine(text, std::string()); }

void ReportFileLinef(const char* format, ...) {
    const int error = errno;
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    errno = error;
    if (length < 0) return;
    try {
        // A longer line (a path near PATH_MAX) is kept whole.
        std::string text(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
        if (static_cast<std::size_t>(length) >= sizeof line) {
            text.assign(static_cast<std::size_t>(length) + 1, '\0');
            va_start(arguments, format);
            std::vsnprintf(text.data(), text.size(), format, arguments);
            va_end(arguments);
            text.pop_back();
        }
        errno = error;
        ReportFileLine(text);
    } catch (const std::bad_alloc&) {
        // Without room for the line's text, it goes unsaid.
    }
    errno = error;
}

std::string AbsoluteFilePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) return path;
    std::string relative = path;
    while (relative.compare(0, 2, "./") == 0) relative.erase(0, 2);
    for (std::string::size_type at; (at = relative.find("/./")) != std::string::npos;) relative.erase(at, 2);
    if (relative == ".") relative.clear();
    const std::string folder(here);
    if (relative.empty()) return folder;
    return folder == "/" ? "/" + relative : folder + "/" + relative;
}
