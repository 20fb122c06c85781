#pragma once

#include <cstdint>

// Starts WaveBuffer looping from its first byte.
void PlayWave();

// Ends the loop.
void StopWave();

// Writes the Speed bar's position into the sample-rate byte and restarts the loop from the start.
void ChangeSpeed();

// The Speed bar's current position (20 to 200). Defined by the window, which owns the bar (a test
// that drives ChangeSpeed without a window defines its own).
std::int16_t SpeedBarPosition();
