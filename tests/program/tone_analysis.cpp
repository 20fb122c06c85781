#include "tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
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

SineFit FitSine(std::span<const float> samples, double frequency, double rate) {
  SineFit fit;
  fit.omega = 2 * std::numbers::pi * frequency / rate;
  // Least squares for y = a cos + b sin + c: the 3 x 3 normal equations, solved by Cramer's rule.
  double m[3][3] = {};
  double v[3] = {};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double basis[3] = {std::cos(fit.omega * static_cast<double>(i)),
                             std::sin(fit.omega * static_cast<double>(i)), 1.0};
    for (int r = 0; r < 3; ++r) {
      v[r] += basis[r] * samples[i];
      for (int c = 0; c < 3; ++c) m[r][c] += basis[r] * basis[c];
    }
  }
  auto determinant = [](const double(&a)[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double whole = determinant(m);
  if (whole == 0) return fit;  // too few samples to tell a sine from an offset
  double coefficient[3];
  for (int k = 0; k < 3; ++k) {
    double replaced[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) replaced[r][c] = c == k ? v[r] : m[r][c];
    coefficient[k] = determinant(replaced) / whole;
  }
  fit.cosine = coefficient[0];
  fit.sine = coefficient[1];
  fit.offset = coefficient[2];
  return fit;
}

double SineFit::at(double index) const {
  return cosine * std::cos(omega * index) + sine * std::sin(omega * index) + offset;
}

double SineFit::amplitude() const { return std::hypot(cosine, sine); }

double LargestDeviationFromFit(const SineFit& fit, std::span<const float> samples,
                               std::size_t first) {
  double largest = 0;
  for (std::size_t i = 0; i < samples.size(); ++i)
    largest = std::max(largest, std::abs(samples[i] - fit.at(static_cast<double>(first + i))));
  return largest;
}

double LargestDeviationFromSine(std::span<const float> samples, double frequency, double rate,
                                std::size_t stretch) {
  double largest = 0;
  for (std::size_t start = 0; start + stretch <= samples.size(); start += stretch) {
    const auto part = samples.subspan(start, stretch);
    largest = std::max(largest, LargestDeviationFromFit(FitSine(part, frequency, rate), part, 0));
  }
  return largest;
}

std::vector<ToneBreak> FindToneBreaks(std::span<const float> samples, double frequency, double rate,
                                      std::size_t block, double threshold) {
  std::vector<ToneBreak> breaks;
  // The level the tone keeps: a block far below it is (part of) a gap, even when it fits a sine.
  std::vector<double> levels;
  for (std::size_t start = 0; start + block <= samples.size(); start += block)
    levels.push_back(FitSine(samples.subspan(start, block), frequency, rate).amplitude());
  if (levels.empty()) return breaks;
  std::vector<double> sorted = levels;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double steadyLevel = sorted[sorted.size() / 2];

  std::optional<SineFit> before;  // the last steady block's fit, to continue into the next block
  std::size_t beforeStart = 0;
  std::optional<ToneBreak> open;
  for (std::size_t b = 0; b < levels.size(); ++b) {
    const std::size_t start = b * block;
    const auto part = samples.subspan(start, block);
    const SineFit own = FitSine(part, frequency, rate);
    const bool steady =
        LargestDeviationFromFit(own, part, 0) <= threshold && levels[b] >= steadyLevel / 2;
    const bool continues =
        !before || LargestDeviationFromFit(*before, part, start - beforeStart) <= threshold;
    if (!steady || !continues) {
      if (!open) open = ToneBreak{start, 0, 0};
      open->length = start + block - open->start;
    } else if (open) {
      breaks.push_back(*open);
      open.reset();
    }
    before = steady ? std::optional<SineFit>(own) : std::nullopt;
    beforeStart = start;
  }
  if (open) breaks.push_back(*open);
  // The longest run of exact zeros in each: the silence a null sink put where the tone went
  // missing. A zero or two in a row are where the tone itself crosses zero.
  for (ToneBreak& found : breaks) {
    std::size_t run = 0;
    const std::size_t from = found.start > block ? found.start - block : 0;
    const std::size_t to = std::min(samples.size(), found.start + found.length + block);
    for (std::size_t i = from; i < to; ++i) {
      run = samples[i] == 0.0f ? run + 1 : 0;
      if (run >= 3) found.silent = std::max(found.silent, run);
    }
  }
  return breaks;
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
