// The frame timer's test control, compiled into kestrane_game_testing only,
// so that the game carries none of it.
#include "FrameTimerTesting.h"

#include "FrameTimerClock.h"

void SetFrameClock(const FrameClock* clock) { frameClock = clock ? clock : &kSystemFrameClock; }
