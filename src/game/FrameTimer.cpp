/*
 * Measures the time between successive Update calls and keeps it as a smoothed step in which 20 ms
 * counts as 1.0. Init picks the performance counter if it reports a usable frequency, or the tick
 * count otherwise, and takes the reading that the first Update measures from, so it has to run
 * first.
 */
#include "FrameTimer.h"

#include <windows.h>

#include "FrameTimerClock.h"

namespace {

// The operating-system layer's performance counter and tick count.
int SystemFrequency(std::int64_t* frequency) {
    LARGE_INTEGER counts;
    if (!QueryPerformanceFrequency(&counts)) return 0;
    *frequency = counts.QuadPart;
    return 1;
}

std::int64_t SystemCounter() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

std::uint32_t SystemTicks() { return GetTickCount(); }

// A raw step is the elapsed whole milliseconds times 0.05 (20 ms is 1.0).
constexpr float kStepPerMillisecond = 0.05f;

}  // namespace

const FrameClock kSystemFrameClock = {SystemFrequency, SystemCounter, SystemTicks};
const FrameClock* frameClock = &kSystemFrameClock;

float FrameTimer::step = 1.0f;
int FrameTimer::usePerformanceCounter = 0;
std::int64_t FrameTimer::frequency = 0;
std::int64_t FrameTimer::lastCounter = 0;
std::uint32_t FrameTimer::lastTick = 0;
float FrameTimer::previousStep = 1.0f;

void FrameTimer::Init() {
    lastTick = frameClock->tickCount();
    std::int64_t counts = 0;
    // A zero frequency also falls back to the tick count, because Update divides by it.
    if (frameClock->queryFrequency(&counts) == 1 && counts > 0) {
        frequency = counts;
        lastCounter = frameClock->queryCounter();
        usePerformanceCounter = 1;
    } else {
        usePerformanceCounter = 0;
    }
    previousStep = 1.0f;
    step = 1.0f;
}

void FrameTimer::Update() {
    std::int64_t elapsed;
    if (usePerformanceCounter) {
        std::int64_t now = frameClock->queryCounter();
        elapsed = (now - lastCounter) * 1000 / frequency;
        lastCounter = now;
    } else {
        std::uint32_t now = frameClock->tickCount();
        // Unsigned subtraction survives the tick count wrapping: from 0xFFFFFFF0 to 0x10 is 32 ms.
        elapsed = static_cast<std::uint32_t>(now - lastTick);
        lastTick = now;
    }
    float raw = static_cast<float>(elapsed) * kStepPerMillisecond;
    // One long frame moves the step only a tenth of the way: 40 ms after a step of 1.0 gives 2.0 *
    // 0.1 + 1.0 * 0.9 = 1.1.
    step = static_cast<float>(static_cast<double>(raw) * 0.1 + static_cast<double>(previousStep) * 0.9);
    previousStep = step;
}
