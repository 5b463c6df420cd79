// The process's termination signals: the requests to end routed to one
// flag, and the handler that starts the shut-down's watchdog (Watchdog.cpp)
// and quietens the error stream (ErrorStream.cpp).
#include "Process.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "ErrorStream.h"
#include "Watchdog.h"

namespace {

// Lock-free, so that the handlers may write it and any thread read it (the
// screenshot writer's does).
std::atomic<int> terminationRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers write it");

constexpr int kRequestSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void RequestTermination(int) {
    if (terminationRequested != 0) return;
    const int saved = errno;
    MarkTerminationRequest();
    terminationRequested = 1;
    // From now on every line of the error stream, the shut-down's too, is
    // tried without waiting and dropped when it cannot go: a stream nobody
    // reads must not hold the end. stdio's lines see the flag; descriptor 2
    // itself is replaced too, in this process alone, for a library that
    // writes to it directly.
    QuietenErrorStream();
    StartWatchdog();
    errno = saved;
}

}  // namespace

void CatchTerminationSignals() {
    PrepareErrorStream();
    PrepareWatchdog();
    struct sigaction request = {};
    request.sa_handler = RequestTermination;
    sigemptyset(&request.sa_mask);
    sigaddset(&request.sa_mask, SIGALRM);
    sigaddset(&request.sa_mask, SIGCONT);
    for (int signal : kRequestSignals) sigaction(signal, &request, nullptr);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &ignore, nullptr);
}

void GetTerminationSignals(sigset_t* signals) {
    sigemptyset(signals);
    for (int signal : kRequestSignals) sigaddset(signals, signal);
    sigaddset(signals, SIGALRM);
    sigaddset(signals, SIGCONT);
}

int TerminationRequested() { return terminationRequested != 0 ? 1 : 0; }

void RequestTerminationFromWithin() {
    // The handler's work, with the signals that run it held off meanwhile.
    sigset_t signals, previous;
    GetTerminationSignals(&signals);
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    RequestTermination(0);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
