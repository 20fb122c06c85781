// Images whose rate differs from the device's, played through SDL's disk driver at the device's
// usual 48000 Hz float stereo: a looped sine must come out at its own pitch and as smooth as a
// sine, across the loop's wraps too. A resampler that loses part of a frame per chunk it is fed
// makes the tone sharp and puts a small step into the wave at every chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "playback/sound_call.h"
#include "playback/wave_layout.h"
#include "sound_test_support.h"

namespace {

constexpr int DeviceRate = 48000;
constexpr double Amplitude = 127.0 / 128.0;  // of the 8-bit sine, as float

struct ToneCase {
  const char* name;
  std::uint32_t imageRate;
  double frequency;
  std::size_t loopFrames;  // a whole number of the tone's periods, so the wrap is smooth
};

void PrintTo(const ToneCase& c, std::ostream* out) { *out << c.name; }

// An 8-bit mono sine of `frames` frames.
Bytes SineBytes(const ToneCase& c) {
  Bytes data(c.loopFrames);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double phase = 2 * std::numbers::pi * c.frequency * static_cast<double>(i) / c.imageRate;
    data[i] = static_cast<std::uint8_t>(std::lround(128 + 127 * std::sin(phase)));
  }
  return data;
}

// The played float stereo frames, one channel each.
struct Channels {
  std::vector<float> left, right;
};

Channels Split(const Bytes& played) {
  Channels channels;
  for (std::size_t i = 0; i + 8 <= played.size(); i += 8) {
    float pair[2];
    std::memcpy(pair, played.data() + i, 8);
    channels.left.push_back(pair[0]);
    channels.right.push_back(pair[1]);
  }
  return channels;
}

// The mean frequency between the first and the last upward zero crossing, each placed between its
// two samples by linear interpolation.
double FrequencyFromZeroCrossings(std::span<const float> wave, double rate) {
  double first = -1, last = -1;
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < wave.size(); ++i) {
    if (wave[i - 1] < 0 && wave[i] >= 0) {
      const double at = static_cast<double>(i - 1) + wave[i - 1] / (wave[i - 1] - wave[i]);
      if (crossings == 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return static_cast<double>(crossings - 1) * rate / (last - first);
}

double LargestSecondDifference(std::span<const float> wave) {
  double largest = 0;
  for (std::size_t i = 1; i + 1 < wave.size(); ++i) {
    largest =
        std::max(largest, std::abs(static_cast<double>(wave[i + 1]) - 2.0 * wave[i] + wave[i - 1]));
  }
  return largest;
}

class ResampledTone : public DiskOutputTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(ResampledTone, KeepsItsPitchAndHasNoStepsAcrossChunksAndWraps) {
  const ToneCase& c = GetParam();
  SetWaveBuffer(MakeWaveImage({1, 1, c.imageRate, 8}, SineBytes(c)));
  ChooseDeviceSettings({DeviceRate, AUDIO_F32SYS, 2, 1024});

  ASSERT_EQ(PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC), 1);
  constexpr std::size_t Seconds = 5;
  ASSERT_TRUE(WaitForVoiceFrames(Seconds * DeviceRate));
  const Channels played = Split(StopAndRead());
  ASSERT_EQ(played.left, played.right) << "mono is the same on both channels";

  const auto sound =
      std::find_if(played.left.begin(), played.left.end(), [](float v) { return v != 0; });
  ASSERT_NE(sound, played.left.end()) << "nothing was played";
  // Past the sine's start from silence, to where the device was stopped.
  const auto from = static_cast<std::size_t>(sound - played.left.begin()) + DeviceRate / 50;
  ASSERT_GE(played.left.size(), from + (Seconds - 1) * DeviceRate);
  const std::span<const float> wave =
      std::span(played.left).subspan(from, (Seconds - 1) * DeviceRate);

  const double frequency = FrequencyFromZeroCrossings(wave, DeviceRate);
  const double secondDifference = LargestSecondDifference(wave);
  const double omega = 2 * std::numbers::pi * c.frequency / DeviceRate;
  // A sine's second difference is at most its amplitude times omega squared; the 8-bit rounding,
  // as resampled, adds at most 0.006 (measured). A chunk's lost fraction of a frame adds 0.015 and
  // more, and makes the tone 0.1 to 0.5 Hz sharp.
  EXPECT_NEAR(frequency, c.frequency, 0.05);
  EXPECT_LT(secondDifference, Amplitude * omega * omega + 0.008) << "a step in the wave";
}

INSTANTIATE_TEST_SUITE_P(Rates, ResampledTone,
                         ::testing::Values(ToneCase{"Tone1000HzAt22050Hz", 22050, 1000, 441},
                                           ToneCase{"Tone351HzAt10530Hz", 10530, 351, 300},
                                           ToneCase{"Tone441HzAt44100Hz", 44100, 441, 1000},
                                           ToneCase{"Tone882HzAt88200Hz", 88200, 882, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A looped float sine whose loop lasts a whole number of device frames: what is played is periodic
// from its very first frame, so one period holds whole periods of the tone and nothing else may be
// there. A filter started from silence makes the first period differ from the second; frames held
// instead of filtered (the 800 Hz case once played its 150 Hz tone with a 650 Hz image 10 dB down)
// or a filter too short leave images; a wrong pitch leaves the tone itself.
struct LoopCase {
  const char* name;
  std::uint32_t imageRate;
  std::size_t loopFrames;
  std::size_t periods;  // of the tone in the loop
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

class ResampledLoop : public DiskOutputTest, public ::testing::WithParamInterface<LoopCase> {};

// The level, relative to the tone's, of what is left of `wave` once the tone at `periods` whole
// periods over its length is taken out.
double ResidualDecibels(std::span<const float> wave, std::size_t periods, double* amplitude) {
  const double n = static_cast<double>(wave.size());
  double sine = 0, cosine = 0;
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double phase = 2 * std::numbers::pi * static_cast<double>(periods * i) / n;
    sine += wave[i] * std::sin(phase);
    cosine += wave[i] * std::cos(phase);
  }
  sine *= 2 / n;
  cosine *= 2 / n;
  double rest = 0;
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double phase = 2 * std::numbers::pi * static_cast<double>(periods * i) / n;
    const double error = wave[i] - sine * std::sin(phase) - cosine * std::cos(phase);
    rest += error * error;
  }
  *amplitude = std::hypot(sine, cosine);
  return 10 * std::log10(rest / n / (*amplitude * *amplitude / 2));
}

TEST_P(ResampledLoop, IsPeriodicFromItsFirstFrameAndHoldsOnlyTheTone) {
  const LoopCase& c = GetParam();
  constexpr double Level = 0.5;
  std::vector<float> loop(c.loopFrames);
  for (std::size_t i = 0; i < loop.size(); ++i) {
    // Not 0 at frame 0, so the first played frame is not silence.
    const double phase = 2 * std::numbers::pi * static_cast<double>(c.periods * i) /
                         static_cast<double>(c.loopFrames);
    loop[i] = static_cast<float>(Level * std::sin(phase + 1.0));
  }
  Bytes data(loop.size() * sizeof(float));
  std::memcpy(data.data(), loop.data(), data.size());
  SetWaveBuffer(MakeWaveImage({3, 1, c.imageRate, 32}, data));
  constexpr std::size_t BufferFrames = 1024;
  ChooseDeviceSettings({DeviceRate, AUDIO_F32SYS, 2, BufferFrames});
  const std::size_t period = c.loopFrames * DeviceRate / c.imageRate;
  ASSERT_EQ(period * c.imageRate, c.loopFrames * DeviceRate)
      << "the case's loop is not whole device frames";

  ASSERT_EQ(PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC), 1);
  ASSERT_TRUE(WaitForVoiceFrames(2 * period + BufferFrames));
  const Channels played = Split(StopAndRead());
  ASSERT_EQ(played.left, played.right) << "mono is the same on both channels";

  // The voice starts at a device buffer's boundary, after exact silence.
  const auto sound =
      std::find_if(played.left.begin(), played.left.end(), [](float v) { return v != 0; });
  ASSERT_NE(sound, played.left.end()) << "nothing was played";
  const std::size_t start =
      static_cast<std::size_t>(sound - played.left.begin()) / BufferFrames * BufferFrames;
  ASSERT_GE(played.left.size(), start + 2 * period);
  const std::span<const float> first = std::span(played.left).subspan(start, period);
  const std::span<const float> second = std::span(played.left).subspan(start + period, period);

  float largestChange = 0;
  for (std::size_t i = 0; i < period; ++i)
    largestChange = std::max(largestChange, std::abs(first[i] - second[i]));
  EXPECT_LT(largestChange, 1e-4f) << "the first pass differs from the second";
  EXPECT_NEAR(first[0], Level * std::sin(1.0), 0.005)
      << "the first frame played is not the loop's first";

  double amplitude = 0;
  const double residual = ResidualDecibels(first, c.periods, &amplitude);
  RecordProperty("residual_db", std::to_string(residual));
  EXPECT_LT(residual, -60.0) << "images or a wrong pitch";
  EXPECT_NEAR(amplitude, Level, 0.01);
}

// Loops of 4 frames at 1 Hz and of 7 at 7 Hz are far shorter than the filter, whose history then
// wraps many times; the rest are the rates below and above the device's that files use.
INSTANTIATE_TEST_SUITE_P(
    Rates, ResampledLoop,
    ::testing::Values(LoopCase{"OneHz", 1, 4, 1}, LoopCase{"SevenHz", 7, 7, 2},
                      LoopCase{"At800Hz", 800, 800, 150}, LoopCase{"At999Hz", 999, 999, 400},
                      LoopCase{"At11025Hz", 11025, 11025, 4000},
                      LoopCase{"At44100Hz", 44100, 4410, 1900},
                      LoopCase{"At96000Hz", 96000, 9600, 1500},
                      LoopCase{"AtTheHighestRate", kMaxSampleRate, 125000, 1875}),
    [](const auto& info) { return std::string(info.param.name); });

using ResampledOneShot = DiskOutputTest;

// Once, into a float mono device: the tone's 100 ms and its filter's short tail, then silence,
// and the end is not counted as missing sound.
TEST_F(ResampledOneShot, PlaysTheToneOnceToItsEndThenSilence) {
  const ToneCase c{"", 22050, 1000, 2205};
  SetWaveBuffer(MakeWaveImage({1, 1, c.imageRate, 8}, SineBytes(c)));
  constexpr int BufferFrames = 1024;
  ChooseDeviceSettings({DeviceRate, AUDIO_F32SYS, 1, BufferFrames});

  ASSERT_EQ(PlaySoundA({WaveBuffer, 0}, 0, SND_MEMORY | SND_ASYNC), 1);
  ASSERT_TRUE(WaitForVoiceFrames(4700));  // short of the whole: a short sound fails below, not here
  ASSERT_TRUE(WaitForMoreCallbacks(8));
  EXPECT_EQ(ReadSoundCounters().missingFrames, 0u);
  const Bytes played = StopAndRead();
  std::vector<float> wave(played.size() / sizeof(float));
  std::memcpy(wave.data(), played.data(), wave.size() * sizeof(float));

  const auto first = std::find_if(wave.begin(), wave.end(), [](float v) { return v != 0; });
  ASSERT_NE(first, wave.end()) << "nothing was played";
  const auto last = std::find_if(wave.rbegin(), wave.rend(), [](float v) { return v != 0; }).base();
  // 100 ms is 4800 frames; the filter reaches 40 source frames (87 device frames) past the end.
  EXPECT_GE(last - first, 4800 - 10);
  EXPECT_LE(last - first, 4800 + 90);
  EXPECT_GE(wave.end() - last, 4 * BufferFrames) << "no silence after the end";
  EXPECT_NEAR(*std::max_element(first, last), Amplitude, 0.03);
  EXPECT_NEAR(FrequencyFromZeroCrossings(std::span(first, last), DeviceRate), c.frequency, 0.5);
}

}  // namespace
