// The CPU time of a whole process as /proc counts it, every thread's, for
// the benchmarks that start the game or measure one of its states.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

// User and system CPU seconds so far from the clock ticks of a /proc stat
// file: a process's (/proc/<pid>/stat, every thread counted) or one
// thread's (/proc/<pid>/task/<tid>/stat); -1 when it cannot be read.
inline double StatCpuSeconds(const std::string& statPath) {
    std::ifstream stat(statPath);
    std::string line;
    std::getline(stat, line);
    // The fields after the command name, which is in parentheses and may
    // hold any byte.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// User and system CPU seconds of the process `pid` so far (0: this one).
inline double ProcessCpuSeconds(pid_t pid = 0) {
    return StatCpuSeconds(pid == 0 ? std::string("/proc/self/stat") : "/proc/" + std::to_string(pid) + "/stat");
}
