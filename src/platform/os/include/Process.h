// The process's signals: what the game sets up once at start so that every
// way of stopping it from outside goes through its shut-down (the folders it
// runs in are PlayerFolders.h's).
// Process.cpp holds the signals, Watchdog.cpp the shut-down's watchdog,
// ErrorStream.cpp the error stream that never blocks.
#pragma once

#include <signal.h>

// Routes the requests to end the program that arrive as signals (SIGTERM,
// SIGINT from Ctrl+C, SIGHUP when the terminal closes, SIGQUIT from Ctrl+\)
// to one flag, TerminationRequested(), that every layer may read: the
// game's loops and its start-up's steps, the picture loader, the menu
// script's hook and the mesh renderer stop on it, and the shut-down runs. Signals raised by a write instead (SIGPIPE on a
// pipe whose reader left, SIGXFSZ past the file-size limit) are ignored, so
// the write fails with EPIPE or EFBIG and the writer's own failure path runs
// (an atomic save removes its temporary file).
//
// The first request also starts a watchdog: a call that cannot look at the
// flag (a library decoding, a driver waiting) would otherwise keep the
// program past it. The watchdog ends a shut-down only when nothing it waits
// for makes progress, not by the host's clock, so that a shut-down a busy or
// paused host gives little time is not cut while it works: it looks every
// tenth of a second at every thread of the process but its own (the game's,
// the libraries', the renderer's), at their time on a core and waiting
// ready to run for one, at the local X server's (its process, when the
// display is local and /proc shows it), and at the steps noted by
// NoteShutDownProgress. A look that comes late (the whole process or the
// machine was paused, by a cgroup freezer or a virtual machine's host)
// counts only two looks' time. It ends the program, with a line on the
// error stream naming the rule and status kTerminationOverdueStatus, when
// the shut-down
//   - has for kTerminationGraceSeconds of that counted time taken no step,
//     while neither its threads nor the X server ran or waited ready to
//     run (together under a quarter of the time), or none of them could
//     run at a look (asleep, or the X server stopped): it is blocked;
//   - has spent kTerminationGraceSeconds of CPU time since its last step:
//     it spins without moving on;
//   - has been able to run for kTerminationBoundSeconds of counted time
//     after the request (the time its threads waited for a core left out),
//     however it works.
// What is left of its shut-down is skipped (every file it writes is
// replaced atomically, so none is left half written; NoteWorkTheEndCuts
// names what the cut leaves unfinished). Later requests leave the
// watchdog's time as it is; a continue after a stop (SIGSTOP, Ctrl+Z)
// starts the grace and the bound again, since a stopped program runs no
// shut-down. The looks run on a thread of the watchdog's own, started by
// the call (so it runs from then on, asleep until a request), so that they
// never wake the shut-down's threads. SIGCONT is blocked in the calling
// thread, and so in every thread started after the call: the continue
// waits in the process until the watchdog, or TerminationGraceLeftMs,
// takes it, whichever thread the kernel would have handed it to.
//
// Neither the watchdog nor the shut-down waits on the error stream: from the
// request on, a line that a pipe or a socket nobody reads, or a terminal
// stopped with Ctrl+S, cannot take at once is dropped, on whatever thread it
// is written, and a line waiting for room when the request comes is dropped
// too. stderr then names a stdio stream of this process's that writes so
// (to a non-blocking description of the same pipe or terminal, or to the
// socket with MSG_DONTWAIT; the description the shell shares is left as it
// is), and descriptor 2 the non-blocking description. stdio's lines go to
// the error stream as descriptor 2 named it at the call: a later dup2 onto
// descriptor 2 does not move them.
// Called on the main thread before any other thread starts.
void CatchTerminationSignals();

// Non-zero once a termination signal has arrived.
int TerminationRequested();

// Asks for the end from within the program, as a termination signal does:
// the flag is set and the watchdog's grace starts. For an end the program
// itself must take (its display lost), whose shut-down is then bounded the
// same way and cut where a request cuts it.
void RequestTerminationFromWithin();

// The signals whose handlers CatchTerminationSignals installs (the requests,
// the watchdog's SIGALRM, SIGCONT). A thread that may get little CPU (one
// at the weakest nice level) starts with them blocked, so that a request is
// seen at once by the main thread and never waits for that thread's turn.
void GetTerminationSignals(sigset_t* signals);

// Says that the shut-down has moved on by a step (the progress log's lines
// call it): the watchdog's grace starts again. Lock-free, so callable
// from any thread and from a signal handler.
void NoteShutDownProgress();

// Lines that name what the watchdog's cut would leave unfinished (a
// screenshot under way, those waiting), written before its own line when it
// ends the program; null or "" when nothing would be. At most 8 KB; the
// last call holds. Not for signal handlers.
void NoteWorkTheEndCuts(const char* lines);

// Milliseconds left before the watchdog would end the program were the
// shut-down to take no further step and neither run nor wait for a core; -1
// before any request.
// What the shut-down waits for is bounded by it.
long TerminationGraceLeftMs();

// The game's shut-down after a request takes some 0.1 s of CPU time (0.2 s
// with a screenshot under way), in a few dozen steps. Three seconds without
// a step, neither running nor waiting for a core, is a shut-down that waits
// on something that will not come; three seconds of CPU time without a step
// one that spins. The bound counts only the time the shut-down could run
// (neither paused nor waiting for a core), so a host that gives it a small
// share of its cores does not bring the bound nearer.
constexpr unsigned kTerminationGraceSeconds = 3;
constexpr unsigned kTerminationBoundSeconds = 30;
constexpr int kTerminationOverdueStatus = 1;
