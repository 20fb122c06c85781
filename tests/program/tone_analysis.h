#pragma once

#include <span>

// Measures of a stretch of recorded sound, sampled at `rate` Hz.

// The peak amplitude of the sine at `frequency` in the samples: a Goertzel filter under a Hann
// window, so a tone between analysis bins is measured at its true level and neighbours leak little.
double ToneAmplitude(std::span<const float> samples, double frequency, double rate);

// The frequency from `low` to `high` Hz where ToneAmplitude peaks, to within about 0.1 Hz.
double DominantFrequency(std::span<const float> samples, double low, double high, double rate);

// Root mean square after removing the mean (a constant offset is not sound).
double AcRms(std::span<const float> samples);
