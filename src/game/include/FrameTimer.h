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

// The smoothed frame step: the last frame's time in units of 20 ms (1.0 is
// 50 frames per second), averaged with the previous step at 1:9. Every
// movement, animation and countdown is scaled by it. One timer serves the
// whole program, so its state is static.
class FrameTimer {
public:
    static void Init();
    static void Update();

    // Replaces the clock (tests pass a fake one); null restores the system's
    // performance counter. Takes effect at the next Init.
    static void SetClock(const FrameClock* clock);

    static float step;

private:
    static const FrameClock* clock;
    static int usePerformanceCounter;
    static std::int64_t frequency;
    static std::int64_t lastCounter;
    static std::uint32_t lastTick;
    static float previousStep;
};
