// Test controls of the frame timer: the clock it reads, replaced. The game
// never calls these; tests and benchmarks reach them through
// kestrane_game_testing.
#pragma once

#include <cstdint>

// The clock the frame timer reads: a high-resolution counter with its
// frequency, and a millisecond tick count for when there is no counter.
struct FrameClock {
    // Stores the counts per second and returns 1, or returns 0 when there is
    // no high-resolution counter.
    int (*queryFrequency)(std::int64_t* frequency);
    std::int64_t (*queryCounter)();
    std::uint32_t (*tickCount)();
};

// Replaces the clock the frame timer reads (tests pass a fake one); null
// restores the system's performance counter. Takes effect at the next
// FrameTimer::Init.
void SetFrameClock(const FrameClock* clock);
