#include "ProgressLog.h"

#include <cerrno>
#include <cstdio>

#include <Process.h>
#include <RegularFile.h>

namespace {

constexpr char kProgressLog[] = "game.log";

// Once the log has been refused (a FIFO, a device or a link loop in its
// place, said in one line) it is left alone for the rest of the run.
bool refused = false;

std::FILE* OpenLog(bool append) {
    if (refused) return nullptr;
    std::FILE* file = OpenRegularFileForWriting(kProgressLog, append);
    if (!file && (errno == EINVAL || errno == ELOOP)) refused = true;
    return file;
}

}  // namespace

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
    std::FILE* file = OpenLog(false);
    if (file) std::fclose(file);
}
