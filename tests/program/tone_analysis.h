#pragma once

#include <cstddef>
#include <span>

// Measures of a stretch of recorded sound, sampled at `rate` Hz.

// The peak amplitude of the sine at `frequency` in the samples: a Goertzel filter under a Hann
// window, so a tone between analysis bins is measured at its true level and neighbours leak little.
double ToneAmplitude(std::span<const float> samples, double frequency, double rate);

// The frequency from `low` to `high` Hz where ToneAmplitude peaks, to within about 0.1 Hz.
double DominantFrequency(std::span<const float> samples, double low, double high, double rate);

// ToneAmplitude at its peak within 5 Hz of `frequency`: the level of a tone whose pitch is a
// little off, which ToneAmplitude at the exact frequency would understate over long stretches.
double PeakToneAmplitude(std::span<const float> samples, double frequency, double rate);

// The largest distance of a sample from a sine of `frequency` (plus an offset) fitted by least
// squares to each stretch of `stretch` samples. A steady tone stays within its quantisation; a
// dropped, repeated or missing sample, a gap or a click stands out.
double LargestDeviationFromSine(std::span<const float> samples, double frequency, double rate,
                                std::size_t stretch);

// Root mean square after removing the mean (a constant offset is not sound).
double AcRms(std::span<const float> samples);

// The longest part of `samples` that a dropout does not cut: dropouts are runs of at least
// `dropout` exact zeros (a null sink records exact zeros where a stream gave nothing; a tone's own
// zero crossings are single samples). All of `samples` when nothing but zeros was heard.
std::span<const float> LongestStretchWithoutDropout(std::span<const float> samples,
                                                    std::size_t dropout);
