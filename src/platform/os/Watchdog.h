// The shut-down's watchdog inside the operating-system layer: what the
// termination signals' code (Process.cpp) starts it with. Its public face
// (NoteShutDownProgress, NoteWorkTheEndCuts,
// TerminationGraceLeftMs and the rules) is in Process.h, its rules on
// readings given to them in WatchdogRules.h; Watchdog.cpp holds it.
#pragma once

// At CatchTerminationSignals, on its thread: that thread watched, the lines
// made, the local X server found, SIGALRM's handler installed and the
// watchdog's thread started.
void PrepareWatchdog();
// In the request's handler: the grace's start, before the flag is set (so
// that whoever sees the flag sees it), then, after it, the looks begun.
void MarkTerminationRequest();
void StartWatchdog();
