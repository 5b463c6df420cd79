#pragma once

#include <cstdint>

// The smoothed frame step: the last frame's time in units of 20 ms (1.0 is
// 50 frames per second), averaged with the previous step at 1:9. Every
// movement, animation and countdown is scaled by it. One timer serves the
// whole program, so its state is static.
class FrameTimer {
public:
    static void Init();
    static void Update();

    static float step;

private:
    static int usePerformanceCounter;
    static std::int64_t frequency;
    static std::int64_t lastCounter;
    static std::uint32_t lastTick;
    static float previousStep;
};
