#pragma once

#include <cstdint>
#include <functional>

// Starts WaveBuffer looping from its first byte.
void PlayWave();

// Ends the loop.
void StopWave();

// Writes the Speed bar's position into the sample-rate byte and restarts the loop from the start.
void ChangeSpeed();

// Tells ChangeSpeed the Speed bar's current position (20 to 200). The window registers its bar when
// it is built and clears it when it goes; with none registered, ChangeSpeed writes no rate byte.
using SpeedReader = std::function<std::int16_t()>;
void SetSpeedReader(SpeedReader reader);
