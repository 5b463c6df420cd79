// Test controls of the files layer: a run's reported lines forgotten or
// counted, and the flush of a replacement watched. The game never calls
// these; tests, benchmarks and fuzz targets reach them through
// kestrane_files_testing.
#pragma once

#include <cstddef>

// Forgets every line said, so that a test's run starts afresh.
void ForgetFileReports();

// Lines not shown so far in the run because of the reporter's bound.
std::size_t FileReportLinesHeldBack();

// The call that flushes a file or a folder to disk, fsync unless a test puts
// its own in place to see what is flushed, and when (it is the layer's own
// pointer, so an assignment here changes what the layer calls).
extern int (*&FileReplaceSync)(int fd);
