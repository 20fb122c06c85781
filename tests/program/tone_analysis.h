#pragma once

#include <cstddef>
#include <span>
#include <vector>

// Measures of a stretch of recorded sound, sampled at `rate` Hz.

// The peak amplitude of the sine at `frequency` in the samples: a Goertzel filter under a Hann
// window, so a tone between analysis bins is measured at its true level and neighbours leak little.
double ToneAmplitude(std::span<const float> samples, double frequency, double rate);

// The frequency from `low` to `high` Hz where ToneAmplitude peaks, to within about 0.1 Hz.
double DominantFrequency(std::span<const float> samples, double low, double high, double rate);

// ToneAmplitude at its peak within 5 Hz of `frequency`: the level of a tone whose pitch is a
// little off, which ToneAmplitude at the exact frequency would understate over long stretches.
double PeakToneAmplitude(std::span<const float> samples, double frequency, double rate);

// A sine of a known frequency fitted by least squares, a cos + b sin + offset, with the fitted
// samples' first at index 0: at() continues it before and after them.
struct SineFit {
  double omega = 0;  // radians per sample
  double cosine = 0;
  double sine = 0;
  double offset = 0;
  double at(double index) const;
  double amplitude() const;
};
SineFit FitSine(std::span<const float> samples, double frequency, double rate);

// The largest distance of `samples` from the fit's continuation, their first being the fit's
// sample number `first`.
double LargestDeviationFromFit(const SineFit& fit, std::span<const float> samples,
                               std::size_t first);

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

// A place where a steady tone breaks: a gap of silence, or a jump in its phase where samples went
// missing or came twice. Positions in samples.
struct ToneBreak {
  std::size_t start = 0;   // the first block that does not continue the tone
  std::size_t length = 0;  // the blocks up to where the tone is steady again
  std::size_t silent = 0;  // the longest run of 3 or more exact zeros in and around them
};

// The breaks in a steady tone of `frequency`, block by block: a block breaks the tone when a sine
// does not fit it to within `threshold`, when its level is under half the tone's usual one, or when
// it does not continue the sine fitted to the block before it. Adjacent broken blocks are one
// break. A seamless loop of whole periods, a rate conversion and quantisation are no break.
std::vector<ToneBreak> FindToneBreaks(std::span<const float> samples, double frequency, double rate,
                                      std::size_t block, double threshold);
