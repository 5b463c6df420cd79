// The clock the frame timer reads, which its test control (testing/) puts in
// place: the game's sources and kestrane_game_testing include this.
#pragma once

#include "FrameTimerTesting.h"

// The operating system's performance counter and tick count.
extern const FrameClock kSystemFrameClock;
// The clock every Init and Update reads: the system's unless a test put its
// own in place.
extern const FrameClock* frameClock;
