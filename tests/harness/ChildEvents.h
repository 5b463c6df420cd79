// What a case waits for of a child process it started: its exit, and its
// stop. The exit is waited for as the event itself, on a pidfd, which the
// kernel makes readable when the process exits, up to the case's limit
// (CaseDeadline.h); the stop, which no descriptor reports, by the state of
// every thread in /proc.
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CaseDeadline.h"

namespace owntemp {

// Reaps `pid`, a child of this process, once it exits, keeping its wait
// status and what it used; waits for its exit until `until`. False when it
// had not exited by then: it is left running and unreaped.
inline bool ReapBy(pid_t pid, CaseClock::time_point until, int* status, rusage* usage) {
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool reaped = false;
    for (;;) {
        reaped = wait4(pid, status, WNOHANG, usage) == pid;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - CaseClock::now());
        if (reaped || exited < 0 || left.count() <= 0) break;
        pollfd exit = {exited, POLLIN, 0};
        poll(&exit, 1, static_cast<int>(left.count()));
    }
    if (exited >= 0) close(exited);
    return reaped;
}

// Whether every thread of `pid` is stopped (state T): none of its code runs,
// a watchdog's thread included, until it is continued.
inline bool AllThreadsStopped(pid_t pid) {
    std::error_code error;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream file(task.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The state follows the name in parentheses, which may hold any byte.
        const std::string::size_type close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'T') return false;
        any = true;
    }
    return any;
}

// Whether `pid`, a child of this process, has ended; it is left unreaped.
inline bool Ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Waits until every thread of `pid`, a child of this process, is stopped,
// up to the case's limit: false when it was not by then, and at once when
// it has ended.
inline bool WaitUntilStopped(pid_t pid) {
    WaitUntil([pid] { return AllThreadsStopped(pid) || Ended(pid); }, std::chrono::milliseconds(1));
    return AllThreadsStopped(pid);
}

// Holds for `window` from now, while `holds` holds: the window measured
// from the event the caller has just seen (a stop), and the state it set up
// watched through it. False at once when `holds` stops holding (the child
// continued or ended), or when the case's limit comes first.
template <class Holds> bool HoldsFor(std::chrono::milliseconds window, Holds holds) {
    const CaseClock::time_point end = CaseClock::now() + window;
    WaitUntil([&] { return !holds() || CaseClock::now() >= end; }, std::chrono::milliseconds(10));
    return holds() && CaseClock::now() >= end;
}

}  // namespace owntemp
