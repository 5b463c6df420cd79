// The cores a case may run on, and a busy loop on one of them: what a case
// needs to starve a process on a core of its own while cases run side by
// side.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <vector>

namespace owncores {

// The cores this process may run on, in order; empty when they cannot be read.
inline std::vector<int> Allowed() {
    std::vector<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
    return cores;
}

// One of the cores this process may run on, chosen by `key`: cases that
// run side by side, each with a key of its own, spread over the cores.
// 0 when they cannot be read.
inline int ChosenBy(std::size_t key) {
    const std::vector<int> cores = Allowed();
    return cores.empty() ? 0 : cores[key % cores.size()];
}

// Keeps `pid` (0: this process) to `core`.
inline bool Pin(pid_t pid, int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return sched_setaffinity(pid, sizeof set, &set) == 0;
}

// A child that spins on `core` until killed, or until the thread that made
// it ends (a case that crashes takes its loops with it); -1 when it could
// not be made.
inline pid_t BusyLoop(int core) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that ended before the call sends no signal.
        if (getppid() != parent) _exit(0);
        Pin(0, core);
        std::atomic<unsigned long> spin{0};
        for (;;) spin.fetch_add(1, std::memory_order_relaxed);
    }
    return pid;
}

}  // namespace owncores
