#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

// std::chrono::steady_clock reads the same monotonic clock, so a reading
// taken between two of its readings must fall between them.
long long SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(ClockTest, PerformanceCounterCountsNanosecondsOfTheMonotonicClock) {
    LARGE_INTEGER frequency;
    ASSERT_EQ(TRUE, QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(1000000000, frequency.QuadPart);

    const long long before = SteadyNanoseconds();
    LARGE_INTEGER count;
    ASSERT_EQ(TRUE, QueryPerformanceCounter(&count));
    const long long after = SteadyNanoseconds();
    EXPECT_LE(before, count.QuadPart);
    EXPECT_LE(count.QuadPart, after);

    EXPECT_EQ(FALSE, QueryPerformanceFrequency(nullptr));
    EXPECT_EQ(FALSE, QueryPerformanceCounter(nullptr));
}

TEST(ClockTest, TickCountIsMonotonicMillisecondsWrappingAt32Bits) {
    const DWORD before = static_cast<DWORD>(SteadyNanoseconds() / 1000000);
    const DWORD tick = GetTickCount();
    const DWORD after = static_cast<DWORD>(SteadyNanoseconds() / 1000000);
    // Unsigned differences, so the check holds across the wrap as well.
    EXPECT_LE(static_cast<DWORD>(tick - before), static_cast<DWORD>(after - before));
}

}  // namespace
