#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The samples under a Hann window, and the window's sum that scales amplitudes back.
struct Windowed {
  std::vector<double> samples;
  double windowSum = 0;
};

Windowed HannWindowed(std::span<const float> samples) {
  Windowed windowed;
  const std::size_t n = samples.size();
  windowed.samples.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                          static_cast<double>(n - 1));
    windowed.windowSum += w;
    windowed.samples[i] = w * samples[i];
  }
  return windowed;
}

// Goertzel's filter: a few lines, and no library we already use offers a single-frequency DFT.
double GoertzelAmplitude(const Windowed& windowed, double frequency, double rate) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
  double previous = 0;
  double beforePrevious = 0;
  for (double sample : windowed.samples) {
    const double current = sample + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const double power = previous * previous + beforePrevious * beforePrevious -
                       coefficient * previous * beforePrevious;
  return 2 * std::sqrt(std::max(power, 0.0)) / windowed.windowSum;
}

}  // namespace

double ToneAmplitude(std::span<const float> samples, double frequency, double rate) {
  if (samples.size() < 2) return 0;
  return GoertzelAmplitude(HannWindowed(samples), frequency, rate);
}

double DominantFrequency(std::span<const float> samples, double low, double high, double rate) {
  if (samples.size() < 2) return 0;
  const Windowed windowed = HannWindowed(samples);
  auto best = [&](double from, double to, double step) {
    double bestFrequency = from;
    double bestAmplitude = -1;
    for (double f = from; f <= to; f += step) {
      const double amplitude = GoertzelAmplitude(windowed, f, rate);
      if (amplitude > bestAmplitude) {
        bestAmplitude = amplitude;
        bestFrequency = f;
      }
    }
    return bestFrequency;
  };
  // 2 Hz steps stay inside the main lobe of any window longer than a second's tenth.
  const double coarse = best(low, high, 2.0);
  return best(coarse - 2.0, coarse + 2.0, 0.1);
}

double PeakToneAmplitude(std::span<const float> samples, double frequency, double rate) {
  if (samples.size() < 2) return 0;
  const Windowed windowed = HannWindowed(samples);
  double peak = 0;
  for (double f = frequency - 5; f <= frequency + 5; f += 0.1)
    peak = std::max(peak, GoertzelAmplitude(windowed, f, rate));
  return peak;
}

double LargestDeviationFromSine(std::span<const float> samples, double frequency, double rate,
                                std::size_t stretch) {
  double largest = 0;
  const double omega = 2 * std::numbers::pi * frequency / rate;
  for (std::size_t start = 0; start + stretch <= samples.size(); start += stretch) {
    // Least squares for y = a cos + b sin + c: the 3 x 3 normal equations, solved by Cramer's rule.
    double m[3][3] = {};
    double v[3] = {};
    for (std::size_t i = 0; i < stretch; ++i) {
      const double basis[3] = {std::cos(omega * static_cast<double>(i)),
                               std::sin(omega * static_cast<double>(i)), 1.0};
      for (int r = 0; r < 3; ++r) {
        v[r] += basis[r] * samples[start + i];
        for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
      }
    }
    auto determinant = [](const double(&a)[3][3]) {
      return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
             a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double whole = determinant(m);
    double coefficient[3];
    for (int k = 0; k < 3; ++k) {
      double replaced[3][3];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) replaced[r][c] = c == k ? v[r] : m[r][c];
      coefficient[k] = determinant(replaced) / whole;
    }
    for (std::size_t i = 0; i < stretch; ++i) {
      const double fitted = coefficient[0] * std::cos(omega * static_cast<double>(i)) +
                            coefficient[1] * std::sin(omega * static_cast<double>(i)) +
                            coefficient[2];
      largest = std::max(largest, std::abs(samples[start + i] - fitted));
    }
  }
  return largest;
}

double AcRms(std::span<const float> samples) {
  if (samples.empty()) return 0;
  double mean = 0;
  for (float s : samples) mean += s;
  mean /= static_cast<double>(samples.size());
  double sum = 0;
  for (float s : samples) sum += (s - mean) * (s - mean);
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

std::span<const float> LongestStretchWithoutDropout(std::span<const float> samples,
                                                    std::size_t dropout) {
  std::span<const float> longest;
  std::size_t from = 0;   // start of the stretch being measured
  std::size_t zeros = 0;  // exact zeros just before i
  for (std::size_t i = 0; i <= samples.size(); ++i) {
    if (i < samples.size() && samples[i] == 0.0f) {
      ++zeros;
      continue;
    }
    // A run of zeros long enough for a dropout ends the stretch before it.
    if (zeros >= dropout || i == samples.size()) {
      const std::size_t end = zeros >= dropout ? i - zeros : i;
      if (end > from && end - from > longest.size()) longest = samples.subspan(from, end - from);
      from = i;
    }
    zeros = 0;
  }
  return longest.empty() ? samples : longest;
}
