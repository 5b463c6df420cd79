/*
 * Drives the frame timer with a hand-moved clock and checks the smoothed step it derives from
 * elapsed time. The fixture installs the fake clock before a test and removes it afterwards; a
 * test calls Init, moves the clock and calls Update, then reads the static step. The last test
 * runs on the real clock instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FrameTimer.h"
#include "FrameTimerTesting.h"

namespace {

// A clock the test moves by hand: a 1 MHz counter, or only a tick count.
struct FakeClock {
    static bool hasCounter;
    static std::int64_t counter;
    static std::uint32_t ticks;

    // Returning 0 reports that there is no counter and leaves the output unwritten, which sends
    // the timer to Ticks.
    static int Frequency(std::int64_t* frequency) {
        if (!hasCounter) return 0;
        *frequency = 1000000;
        return 1;
    }
    static std::int64_t Counter() { return counter; }
    static std::uint32_t Ticks() { return ticks; }
};
bool FakeClock::hasCounter = true;
std::int64_t FakeClock::counter = 0;
std::uint32_t FakeClock::ticks = 0;

const FrameClock kFakeClock = {FakeClock::Frequency, FakeClock::Counter, FakeClock::Ticks};

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeClock::hasCounter = true;
        FakeClock::counter = 123456789;
        FakeClock::ticks = 5000;
        SetFrameClock(&kFakeClock);
    }
    void TearDown() override { SetFrameClock(nullptr); }
};

struct Frame {
    std::int64_t microseconds;
    float step;
};

struct FrameCase {
    const char* what;
    std::vector<Frame> frames;
};

// The expected steps follow 0.9 * old + 0.1 * (whole ms / 20): 40 ms gives 0.9 + 0.2 = 1.1, and
// after the 2 s stall 10.9 decays to 9.81 + 0.1 = 9.91.
const FrameCase kFrameCases[] = {
    {"20 ms frames keep the step", {{20000, 1.0f}, {20000, 1.0f}, {20000, 1.0f}}},
    {"one 40 ms frame", {{40000, 1.1f}}},
    {"a frame measured as 0 ms", {{0, 0.9f}}},
    {"19.7 ms counts as 19 ms", {{19700, 0.995f}}},
    {"a 2 s stall, then it decays", {{2000000, 10.9f}, {20000, 9.91f}, {20000, 9.019f}}},
};

TEST_F(FrameTimerTest, StepFollowsTheMeasuredFrames) {
    for (const FrameCase& c : kFrameCases) {
        FrameTimer::Init();
        EXPECT_EQ(FrameTimer::step, 1.0f) << c.what;
        for (const Frame& frame : c.frames) {
            FakeClock::counter += frame.microseconds;
            FrameTimer::Update();
            EXPECT_NEAR(FrameTimer::step, frame.step, 1e-5f) << c.what;
        }
    }
}

TEST_F(FrameTimerTest, InitForgetsTheTimeBeforeIt) {
    FrameTimer::Init();
    FakeClock::counter += 40000;
    FrameTimer::Update();
    // Had Init reset the step but not the time base, the next Update would measure 5020 ms and
    // give 26.
    FakeClock::counter += 5000000;  // loading, a menu
    FrameTimer::Init();
    EXPECT_EQ(FrameTimer::step, 1.0f);
    FakeClock::counter += 20000;
    FrameTimer::Update();
    EXPECT_NEAR(FrameTimer::step, 1.0f, 1e-6f);
}

TEST_F(FrameTimerTest, TickCountServesWithoutACounterAcrossItsWrap) {
    FakeClock::hasCounter = false;
    // This is 16 below the wrap, so adding 40 leaves 24; only an unsigned difference still yields
    // 40 ms.
    FakeClock::ticks = 0xfffffff0u;
    FrameTimer::Init();
    FakeClock::ticks += 40;           // wraps past zero
    FakeClock::counter += 999999999;  // not read
    FrameTimer::Update();
    EXPECT_NEAR(FrameTimer::step, 1.1f, 1e-6f);
}

TEST(FrameTimerSystemClockTest, RealClockGivesASmallFiniteStep) {
    SetFrameClock(nullptr);
    FrameTimer::Init();
    FrameTimer::Update();
    // From a step of 1, no elapsed time gives 0.9, and reaching 100 would take a stall of nearly
    // 20 seconds.
    EXPECT_GE(FrameTimer::step, 0.9f);
    EXPECT_LT(FrameTimer::step, 100.0f);
}

}  // namespace
