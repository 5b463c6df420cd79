/*
 * Answers the Windows timing calls from one monotonic clock, which setting the wall clock does not
 * move.
 */
#include "windows.h"

#include <cstdint>
#include <ctime>

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t MonotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (frequency == nullptr) return FALSE;
    frequency->QuadPart = kNanosecondsPerSecond;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    if (count == nullptr) return FALSE;
    count->QuadPart = MonotonicNanoseconds();
    return TRUE;
}

// With a 32-bit DWORD the count wraps to 0 after about 49.7 days, so take intervals by unsigned
// subtraction.
DWORD GetTickCount() { return static_cast<DWORD>(MonotonicNanoseconds() / 1000000); }
