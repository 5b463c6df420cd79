// The error stream that never blocks, inside the operating-system layer:
// what the termination signals' code (Process.cpp) sets it up and quietens
// it with, and the write the watchdog's line goes through. Process.h says
// what callers see of it; ErrorStream.cpp holds it.
#pragma once

#include <cstddef>

// Decides, once, at CatchTerminationSignals, how the error stream is
// written without waiting, and points stderr at a stdio stream that writes
// so where the stream could wait (a pipe, a FIFO, a terminal, a socket).
void PrepareErrorStream();

// In the request's handler, once the flag is set: descriptor 2 itself names
// the description that never waits, for a library that writes to it
// directly. Async-signal-safe.
void QuietenErrorStream();

// Writes the bytes to the error stream and returns how many went. Before
// the request, and when `waitForRoom` is set, a stream without room is
// waited for as a blocking write would; from the request on, what finds no
// room is dropped. Async-signal-safe without `waitForRoom`.
size_t WriteErrorBytes(const char* bytes, size_t count, bool waitForRoom);
