#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// Starts WaveBuffer looping from its first byte.
void PlayWave();

// Ends the loop.
void StopWave();

// Writes the Speed bar's position into the sample-rate byte and restarts the loop from the start.
void ChangeSpeed();

// ChangeSpeed in two halves, for a change carried out later than it was asked: the bar's position
// read when the user moved it (window thread), and the change made with that position, restarting
// the loop unless `restart` is false (a Stop came in between). With no position, no rate byte is
// written.
std::optional<std::int16_t> SpeedBarPosition();
void ChangeSpeedTo(std::optional<std::int16_t> position, bool restart = true);

// Tells ChangeSpeed the Speed bar's current position (20 to 200). The window registers its bar when
// it is built and clears it when it goes; with none registered, ChangeSpeed writes no rate byte.
using SpeedReader = std::function<std::int16_t()>;
void SetSpeedReader(SpeedReader reader);
