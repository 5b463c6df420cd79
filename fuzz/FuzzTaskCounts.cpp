// The watchdog's readers of /proc's schedstat and stat texts and of an X
// server's lock file, on any bytes: they never read past what they are
// given, and what they give is a count or -1, a state they saw, a process
// id or 0.
//
// Input: one length byte, then the schedstat text it measures, then the
// stat text; the whole input is also read as a lock file.
#include <WatchdogTesting.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t first = std::min<size_t>(data[0], size - 1);
    // Copies of their own, so that a read past either end is caught.
    const std::vector<char> schedstat(data + 1, data + 1 + first);
    const std::vector<char> stat(data + 1 + first, data + size);
    const TaskCounts counts = WatchdogParseTaskCounts(schedstat.data(), schedstat.size(), stat.data(), stat.size());
    if ((counts.run < 0) != (counts.wait < 0)) std::abort();
    if (counts.run < 0 && counts.runnable) std::abort();
    const std::vector<char> lock(data, data + size);
    const long pid = WatchdogParseServerLock(lock.data(), lock.size());
    if (pid < 0 || pid == 1) std::abort();
    return 0;
}
