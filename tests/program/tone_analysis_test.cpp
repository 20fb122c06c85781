// What the sanitizer builds measure pitch and level on: the longest part of a recording that no
// dropout cuts.
#include "tone_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct StretchCase {
  const char* name;
  std::vector<float> samples;
  std::size_t offset, length;  // of the stretch expected, dropouts being 3 zeros or more
};

void PrintTo(const StretchCase& c, std::ostream* out) { *out << c.name; }

class LongestStretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(LongestStretch, IsTheLongestPartNoDropoutCuts) {
  const StretchCase& c = GetParam();
  const auto stretch = LongestStretchWithoutDropout(c.samples, 3);
  EXPECT_EQ(stretch.data() - c.samples.data(), static_cast<std::ptrdiff_t>(c.offset));
  EXPECT_EQ(stretch.size(), c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, LongestStretch,
    ::testing::Values(StretchCase{"LongerAfterTheDropout", {1, 1, 1, 0, 0, 0, 1, 1, 1, 1}, 6, 4},
                      StretchCase{"LongerBeforeTheDropout", {1, 1, 1, 1, 0, 0, 0, 1, 1}, 0, 4},
                      StretchCase{"ZeroCrossingsAreNoDropout", {1, 0, 0, 1, -1, 0, 1}, 0, 7},
                      StretchCase{"SilenceBeforeTheSound", {0, 0, 0, 0, 1, 1}, 4, 2},
                      StretchCase{"SilenceAfterTheSound", {1, 1, 0, 0, 0}, 0, 2},
                      StretchCase{"NothingButSilence", {0, 0, 0, 0}, 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The detector of the figures tool's dropouts: gaps of silence and jumps in phase planted in a
// recorded tone, each found once and where it is.
namespace {

constexpr double Rate = 44100;
constexpr std::size_t Block = 110;  // 2.5 ms
constexpr double BreakThreshold = 0.05;

// A 1 kHz tone at half scale, rounded to 16 bits as a recording is.
std::vector<float> RecordedTone(std::size_t samples) {
  std::vector<float> tone(samples);
  for (std::size_t i = 0; i < samples; ++i)
    tone[i] = static_cast<float>(
        std::round(16384 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / Rate)) /
        32768);
  return tone;
}

// At sample `at` of the tone: `count` zeros inserted, `count` samples left out, or the `count`
// samples before it played again.
struct Planted {
  enum Kind { Silence, Missing, Repeated };
  std::size_t at;
  Kind kind;
  std::size_t count;
};

struct BreakCase {
  const char* name;
  std::vector<Planted> planted;  // in increasing order of position
  std::size_t silent;            // the longest silence expected in a break
};

void PrintTo(const BreakCase& c, std::ostream* out) { *out << c.name; }

class ToneBreaks : public ::testing::TestWithParam<BreakCase> {};

TEST_P(ToneBreaks, FindsEachPlantedBreakOnceWhereItIs) {
  const BreakCase& c = GetParam();
  const std::vector<float> tone = RecordedTone(3 * 44100);
  std::vector<float> recording;
  std::size_t from = 0;
  std::vector<std::size_t> where;  // in the recording
  for (const Planted& p : c.planted) {
    recording.insert(recording.end(), tone.begin() + static_cast<std::ptrdiff_t>(from),
                     tone.begin() + static_cast<std::ptrdiff_t>(p.at));
    where.push_back(recording.size());
    if (p.kind == Planted::Silence) recording.insert(recording.end(), p.count, 0.0f);
    if (p.kind == Planted::Repeated)
      recording.insert(recording.end(), tone.begin() + static_cast<std::ptrdiff_t>(p.at - p.count),
                       tone.begin() + static_cast<std::ptrdiff_t>(p.at));
    from = p.kind == Planted::Missing ? p.at + p.count : p.at;
  }
  recording.insert(recording.end(), tone.begin() + static_cast<std::ptrdiff_t>(from), tone.end());

  const auto breaks = FindToneBreaks(recording, 1000, Rate, Block, BreakThreshold);
  ASSERT_EQ(breaks.size(), c.planted.size());
  std::size_t longestSilence = 0;
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    // The break begins in the block that holds the planted place, or in the one before it.
    EXPECT_LE(breaks[i].start, where[i]) << i;
    EXPECT_LT(where[i], breaks[i].start + breaks[i].length + Block) << i;
    longestSilence = std::max(longestSilence, breaks[i].silent);
  }
  // The tone's own zero crossing may lengthen a gap by a sample at either end.
  EXPECT_NEAR(static_cast<double>(longestSilence), static_cast<double>(c.silent), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, ToneBreaks,
    ::testing::Values(
        BreakCase{"SteadyTone", {}, 0},
        BreakCase{"SilentGap12ms", {{44100, Planted::Silence, 529}}, 529},
        BreakCase{"SilentGap1ms", {{30000, Planted::Silence, 44}}, 44},
        BreakCase{"GapOnABlockBoundary", {{Block * 300, Planted::Silence, 2 * Block}}, 2 * Block},
        BreakCase{"MissingQuantum", {{66150, Planted::Missing, 256}}, 0},
        BreakCase{"MissingHalfPeriod", {{50000, Planted::Missing, 22}}, 0},
        BreakCase{"RepeatedQuantum", {{70000, Planted::Repeated, 256}}, 0},
        BreakCase{
            "TwoGaps", {{20000, Planted::Silence, 300}, {90000, Planted::Silence, 600}}, 600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SineFit, ContinuesTheToneAndTellsASmallStepInLevel) {
  const std::vector<float> tone = RecordedTone(8000);
  constexpr std::size_t Fitted = 1764;  // 40 ms
  const SineFit fit = FitSine(std::span(tone).first(Fitted), 1000, Rate);
  EXPECT_NEAR(fit.amplitude(), 0.5, 1e-3);
  const auto later = std::span(tone).subspan(Fitted + 4000, Block);
  EXPECT_LT(LargestDeviationFromFit(fit, later, Fitted + 4000), 1e-3);
  // A volume step 2 % down stands out of the continuation.
  std::vector<float> quieter(later.begin(), later.end());
  for (float& s : quieter) s *= 0.98f;
  EXPECT_GT(LargestDeviationFromFit(fit, quieter, Fitted + 4000), 0.005);
}

}  // namespace
