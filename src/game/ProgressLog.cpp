#include "ProgressLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <FileReport.h>
#include <NativePath.h>
#include <Process.h>
#include <RegularFile.h>

namespace {

constexpr char kProgressLogName[] = "game.log";

std::string logPath = kProgressLogName;

// Once the log has been refused (a FIFO, a device or a link loop in its
// place, said in one line) it is left alone for the rest of the run.
bool refused = false;

// This game's hold on its log, open for the whole run: a shared lock, which
// every game writing to the log keeps, so that a start finds whether
// another game still writes there.
int heldLog = -1;

std::FILE* OpenLog(bool append) {
    if (refused) return nullptr;
    std::FILE* file = OpenRegularFileForWriting(logPath.c_str(), append);
    if (!file && (errno == EINVAL || errno == ELOOP)) refused = true;
    if (!file && !refused) {
        const int error = errno;
        ReportFileLinef("Cannot write the game's log %s: %s", AbsoluteNativePath(logPath.c_str()).c_str(),
                        std::strerror(error));
        // Said once: the run goes on without its log.
        refused = true;
    }
    return file;
}

}  // namespace

void SetProgressLogFolder(const char* folder) {
    const std::string named = folder ? folder : "";
    logPath = named.empty() || named == "." ? std::string(kProgressLogName) : named + "/" + kProgressLogName;
    refused = false;
}

// Each line is a step of the start-up or of the shut-down: the watchdog's
// grace after a termination request counts from the last one.
void LogProgress(const char* line) {
    NoteShutDownProgress();
    std::FILE* file = OpenLog(true);
    if (!file) return;
    std::fprintf(file, "%s\n", line ? line : "");
    std::fclose(file);
}

void ResetProgressLog() {
    if (heldLog >= 0) close(heldLog);
    heldLog = -1;
    std::FILE* file = OpenLog(true);
    if (!file) return;
    heldLog = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    bool another = false;
    if (heldLog < 0 || flock(heldLog, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
        // No other game holds the log (or the file system keeps no locks):
        // it starts empty, as it always did.
        if (ftruncate(fileno(file), 0) != 0) {
            const int error = errno;
            ReportFileLinef("Cannot empty the game's log %s: %s", AbsoluteNativePath(logPath.c_str()).c_str(),
                            std::strerror(error));
        }
    } else {
        another = true;
    }
    // Held shared from here on. Without waiting: a lock that cannot be had
    // at once (only a game converting its own) leaves this game's lines
    // appended all the same.
    if (heldLog >= 0) flock(heldLog, LOCK_SH | LOCK_NB);
    if (another)
        std::fprintf(file, "- Another game is writing this log: its lines are kept, process %ld writes too\n",
                     static_cast<long>(getpid()));
    std::fclose(file);
}
