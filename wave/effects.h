#pragma once

// The effects rewrite WaveBuffer's bytes from FirstSampleIndex to its end, in place, each byte
// taken as an unsigned value. They make no play call: a running loop hears them as it reads the
// bytes.

// Scales every sample byte by percent / 100.
void ChangeVolume(const float& percent);

// Scales every sample byte by its own random factor 0.2 + r * 0.8, r drawn uniformly from [0, 1).
void AddNoise();

// Mixes every sample byte with the one EchoDelay bytes before it, feeding forward, then mixes the
// first EchoDelay + 1 sample bytes with the ones EchoDelay after them.
void AddEcho();
