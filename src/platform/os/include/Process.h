// The process's place and its signals: what the game sets up once at start so
// that it runs from its own folder and every way of stopping it from outside
// goes through its shut-down.
#pragma once

// Makes the folder holding the running executable the current folder, since
// every file the game reads and writes is named relative to it. 1 when the
// current folder is now that folder; 0, after a line on the error stream
// naming the folder, when it cannot be found or entered (the current folder
// is then unchanged).
int EnterProgramFolder();

// Routes the requests to end the program that arrive as signals (SIGTERM,
// SIGINT from Ctrl+C, SIGHUP when the terminal closes, SIGQUIT from Ctrl+\)
// to handler, which must only set a flag. Signals raised by a write instead
// (SIGPIPE on a pipe whose reader left, SIGXFSZ past the file-size limit)
// are ignored, so the write fails with EPIPE or EFBIG and the writer's own
// failure path runs (an atomic save removes its temporary file).
void CatchTerminationSignals(void (*handler)(int));
