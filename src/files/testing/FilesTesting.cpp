// The files layer's test controls, compiled into kestrane_files_testing only,
// so that the game carries none of them.
#include "FilesTesting.h"

#include "FilesLocal.h"

using namespace kestrane::files;

int (*&FileReplaceSync)(int fd) = replaceSync;

std::size_t FileReportLinesHeldBack() {
    std::lock_guard<std::mutex> hold(reportLock);
    return heldBack;
}

void ForgetFileReports() {
    std::lock_guard<std::mutex> hold(reportLock);
    said.clear();
    bytesSaid = 0;
    heldBack = 0;
    boundSaid = false;
}
