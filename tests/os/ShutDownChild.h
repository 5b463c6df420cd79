// A child process that catches the termination requests, as the game does,
// and runs a body of the case's: what the suites of the termination
// signals, the watchdog and the error stream send their signals to, with
// the shut-downs those bodies stand for.
#pragma once

#include <Process.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>

#include "CaseDeadline.h"
#include "ChildEvents.h"

namespace shutdownchild {

using Clock = std::chrono::steady_clock;

// The status the watchdog ends a program with (the README's).
constexpr int kOverdueStatus = 1;

// Fills the pipe on descriptor `end` until a write would wait, through a
// description of its own (O_NONBLOCK on `end` would change the one the
// program writes through).
inline void FillPipe(int end) {
    const int filler = open(("/proc/self/fd/" + std::to_string(end)).c_str(), O_WRONLY | O_NONBLOCK);
    if (filler < 0) return;
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    (void)!write(filler, "x", 1);  // the last bytes of a pipe that takes no whole block
    close(filler);
}

// The write end of the child's notes pipe, in the child: a body says there
// that it has reached a point (seen the request), which the parent waits
// for instead of a guessed time.
inline int noteEnd = -1;
inline void Note() { (void)!write(noteEnd, "n", 1); }

// The read end of the parent's word to the child, in the child
// (non-blocking): true once the parent has called Child::Tell.
inline int toldEnd = -1;
inline bool Told() {
    char c;
    return read(toldEnd, &c, 1) == 1;
}

// Seconds of CPU time the calling thread has had.
inline double ThreadCpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A shut-down of `seconds` of CPU time, measured on its own thread's clock
// so that it is the same work however little of the core it gets, noting a
// step every `stepSeconds` of it (none when 0).
inline void WorkFor(double seconds, double stepSeconds) {
    const double start = ThreadCpuSeconds();
    double nextStep = start + stepSeconds;
    for (double now = start; now - start < seconds; now = ThreadCpuSeconds()) {
        if (stepSeconds > 0 && now >= nextStep) {
            NoteShutDownProgress();
            nextStep = now + stepSeconds;
        }
    }
}

// Waits in the child for the request, the event itself, and says nothing
// of it: the requests are held off while the flag is looked at, and let in
// only inside sigsuspend, so that one arriving between the look and the
// wait still ends the wait (the parent's guard ends the child at the case's
// deadline). The thread waits inside the call throughout, where
// ThreadSanitizer, which defers a signal that comes outside its
// intercepted calls, runs the handler at once. Every other thread of the child holds the requests off from
// its start, as the watchdog's does: one that took a request would leave
// this wait asleep with the flag set. StartHoldingRequests starts them so.
inline void SeeTheRequestQuietly() {
    sigset_t requests;
    sigset_t open;
    GetTerminationSignals(&requests);
    pthread_sigmask(SIG_BLOCK, &requests, &open);
    while (!TerminationRequested()) sigsuspend(&open);
    pthread_sigmask(SIG_SETMASK, &open, nullptr);
}

// Starts a thread of the child's body with the requests held off, which
// it inherits: the thread's own code cannot hold them off before it runs.
template <typename Start> void StartHoldingRequests(Start start) {
    sigset_t requests;
    sigset_t open;
    GetTerminationSignals(&requests);
    pthread_sigmask(SIG_BLOCK, &requests, &open);
    start();
    pthread_sigmask(SIG_SETMASK, &open, nullptr);
}

// The same, and says so to the parent.
inline void SeeTheRequest() {
    SeeTheRequestQuietly();
    Note();
}

// The whole line each of the watchdog's rules ends a program with, as the
// README gives the rules: 3 s without a step neither running nor waiting
// for a core, 3 s of CPU time without a step, 30 s after the request.
inline std::string BlockedLine() {
    return "The game's shut-down waited 3 s without a step after it was asked to end: it stops now\n";
}
inline std::string SpinningLine() {
    return "The game's shut-down spent 3 s of CPU time without a step after it was asked to end: it stops now\n";
}
inline std::string BoundLine() { return "The game was still running 30 s after it was asked to end: it stops now\n"; }

// A child that catches the requests, says so through its pipe, then runs
// `body`; its error stream goes to the same pipe, which it fills first when
// `fullErrorStream` is set (its reader never reading on). However the case
// ends, the child is killed and reaped with it.
struct Child {
    pid_t pid = -1;
    int output = -1;
    int notes = -1;         // the read end of the notes pipe
    double cpuSeconds = 0;  // the CPU time it had, once Finish has reaped it

    template <typename Body> explicit Child(Body body, bool fullErrorStream = false) {
        int ends[2];
        int noted[2];
        if (pipe(ends) != 0 || pipe(noted) != 0 || pipe(ready) != 0 || pipe(filled) != 0 ||
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, told) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(ends[0]);
            close(noted[0]);
            close(told[1]);
            noteEnd = noted[1];
            toldEnd = told[0];
            fcntl(toldEnd, F_SETFL, O_NONBLOCK);
            dup2(ends[1], STDERR_FILENO);
            CatchTerminationSignals();
            (void)!write(ends[1], "ready\n", 6);
            if (fullErrorStream) {
                // The parent has read "ready" when its read ends, so the pipe
                // holds only what is filled here.
                char wait;
                (void)!read(ready[0], &wait, 1);
                FillPipe(STDERR_FILENO);
                (void)!write(filled[1], "f", 1);
            }
            body();
            _exit(0);
        }
        close(ends[1]);
        close(noted[1]);
        close(told[0]);
        tell = told[1];
        close(ready[0]);
        close(filled[1]);
        output = ends[0];
        notes = noted[0];
        char said[6];
        for (size_t got = 0; got < sizeof said;) {
            const ssize_t n = read(output, said + got, sizeof said - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (fullErrorStream) {
            (void)!write(ready[1], "r", 1);
            char done;
            (void)!read(filled[0], &done, 1);
        }
        close(ready[1]);
        close(filled[0]);
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output >= 0) close(output);
        if (notes >= 0) close(notes);
        if (tell >= 0) close(tell);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    int ready[2] = {-1, -1};
    int filled[2] = {-1, -1};
    int told[2] = {-1, -1};
    int tell = -1;  // the write end of the word to the child
    // Gives the child the word Told() looks for; a child that has ended
    // already takes none (a socket, so that no SIGPIPE ends the case).
    void Tell() { (void)!send(tell, "t", 1, MSG_NOSIGNAL); }
    // Waits for the body's note, up to the case's limit: false when none came.
    bool WaitForNote() {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(owntemp::CaseDeadline() -
                                                                                    owntemp::CaseClock::now());
            if (left.count() <= 0) return false;
            pollfd note = {notes, POLLIN, 0};
            const int n = poll(&note, 1, static_cast<int>(left.count()));
            if (n < 0 && errno == EINTR) continue;
            char c;
            return n > 0 && read(notes, &c, 1) == 1;
        }
    }
    // The exit status (-1 when it did not exit by itself by the case's
    // limit: it is then killed) and everything it wrote.
    int Finish(std::string* written) {
        int status = 0;
        rusage usage{};
        int result = -1;
        if (owntemp::ReapBy(pid, owntemp::CaseDeadline(), &status, &usage)) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
        }
        pid = -1;
        cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        char buffer[512];
        ssize_t n;
        while ((n = read(output, buffer, sizeof buffer)) > 0) written->append(buffer, static_cast<size_t>(n));
        close(output);
        output = -1;
        return result;
    }
};

}  // namespace shutdownchild
