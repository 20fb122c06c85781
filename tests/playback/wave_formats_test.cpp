// Uncommon but valid formats, played through SDL's disk driver into the device's usual 48000 Hz
// float stereo: samples with fewer valid bits than their container, and more channels than SDL
// maps, which the voice averages itself.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <string>

#include "playback/sound_call.h"
#include "playback/wave_layout.h"
#include "sound_test_support.h"
#include "tests/playback/wave_image_builder.h"

namespace {

constexpr int DeviceRate = 48000;
constexpr std::size_t BufferFrames = 1024;

// A RIFF/WAVE image of any "fmt " fields: the plain 16 bytes, or the extensible 40 when
// `validBits` is not 0 (then `tag` is the sub-format's).
struct Header {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = DeviceRate;
  std::uint16_t bits = 16;
  std::uint16_t containerBytes = 2;
  std::uint16_t validBits = 0;
};

Bytes WaveWithHeader(const Header& h, const Bytes& data) {
  const bool extensible = h.validBits != 0;
  const Format format{.tag = h.tag,
                      .channels = h.channels,
                      .sampleRate = h.rate,
                      .blockAlign = static_cast<std::uint16_t>(h.channels * h.containerBytes),
                      .bitsPerSample = h.bits,
                      .extensible = extensible,
                      .validBits = h.validBits,
                      .subTag = h.tag};
  return ImageBuilder().Fmt(format).Chunk("data", data).Build();
}

// A slowly varying value for frame i, never 0, in [-1, 1).
double Common(std::size_t i) { return 0.6 * std::sin(0.01 * static_cast<double>(i) + 0.5) + 0.05; }

// Each channel's own share, the shares of all channels summing to 0: a mix that weighs channels
// unequally, or leaves some out, does not give back Common.
double Share(std::size_t channel, std::size_t channels) {
  return 0.3 * (2.0 * static_cast<double>(channel) - static_cast<double>(channels - 1)) /
         static_cast<double>(channels);
}

struct FormatCase {
  const char* name;
  Header header;
  // The stored container value of a sample, as an unsigned integer of containerBytes bytes.
  std::function<std::uint32_t(std::size_t frame, std::size_t channel)> sample;
  // What the device must get on each of its channels.
  std::function<float(std::size_t frame, std::size_t deviceChannel)> expected;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// Valid bits at the top of the container, the padding bits below them zero.
std::uint32_t Padded(double value, int validBits, int containerBits) {
  const auto whole = static_cast<std::int32_t>(std::lround(value * (1 << (validBits - 1))));
  return static_cast<std::uint32_t>(whole) << (containerBits - validBits);
}

float Quantised(double value, int validBits) {
  return static_cast<float>(std::lround(value * (1 << (validBits - 1)))) /
         static_cast<float>(1 << (validBits - 1));
}

class PlayedFormat : public DiskOutputTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PlayedFormat, GivesTheDeviceTheSamplesAtTheirLevel) {
  const FormatCase& c = GetParam();
  constexpr std::size_t Frames = 3000;
  Bytes data;
  for (std::size_t frame = 0; frame < Frames; ++frame) {
    for (std::size_t channel = 0; channel < c.header.channels; ++channel) {
      PutLe(data, c.sample(frame, channel), c.header.containerBytes);
    }
  }
  SetWaveBuffer(WaveWithHeader(c.header, data));
  ChooseDeviceSettings({DeviceRate, AUDIO_F32SYS, 2, static_cast<int>(BufferFrames)});

  ASSERT_EQ(PlaySoundA({WaveBuffer, 0}, 0, SND_MEMORY | SND_ASYNC), 1);
  ASSERT_TRUE(WaitForVoiceFrames(Frames));
  ASSERT_TRUE(WaitForMoreCallbacks(4));
  const Bytes played = StopAndRead();
  std::vector<float> samples(played.size() / sizeof(float));
  std::memcpy(samples.data(), played.data(), samples.size() * sizeof(float));

  const auto sound = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0; });
  ASSERT_NE(sound, samples.end()) << "nothing was played";
  const std::size_t start =
      static_cast<std::size_t>(sound - samples.begin()) / (2 * BufferFrames) * (2 * BufferFrames);
  ASSERT_GE(samples.size(), start + 2 * Frames);
  std::size_t wrong = 0;
  for (std::size_t frame = 0; frame < Frames; ++frame) {
    for (std::size_t channel = 0; channel < 2; ++channel) {
      const float got = samples[start + 2 * frame + channel];
      const float want = c.expected(frame, channel);
      if (std::abs(got - want) > 1e-6f && wrong++ < 5) {
        ADD_FAILURE() << "frame " << frame << " channel " << channel << ": " << got << ", not "
                      << want;
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_TRUE(std::all_of(samples.begin() + static_cast<std::ptrdiff_t>(start + 2 * Frames),
                          samples.end(), [](float v) { return v == 0; }))
      << "sound after the end";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlayedFormat,
    ::testing::Values(
        FormatCase{"Pcm12In16Stereo",
                   {.tag = 1, .channels = 2, .bits = 12, .containerBytes = 2},
                   [](std::size_t f, std::size_t ch) {
                     return Padded(ch == 0 ? Common(f) : -Common(f), 12, 16);
                   },
                   [](std::size_t f, std::size_t ch) {
                     return Quantised(ch == 0 ? Common(f) : -Common(f), 12);
                   }},
        FormatCase{"Pcm20In24Mono",
                   {.tag = 1, .channels = 1, .bits = 20, .containerBytes = 3},
                   [](std::size_t f, std::size_t) { return Padded(Common(f), 20, 24); },
                   [](std::size_t f, std::size_t) { return Quantised(Common(f), 20); }},
        FormatCase{"Extensible20In24Mono",
                   {.tag = 1, .channels = 1, .bits = 24, .containerBytes = 3, .validBits = 20},
                   [](std::size_t f, std::size_t) { return Padded(Common(f), 20, 24); },
                   [](std::size_t f, std::size_t) { return Quantised(Common(f), 20); }},
        // A signal common to all channels keeps its level on each device channel.
        FormatCase{"Pcm16TwelveChannels",
                   {.tag = 1, .channels = 12, .bits = 16, .containerBytes = 2},
                   [](std::size_t f, std::size_t ch) {
                     return Padded(Common(f) + Share(ch, 12), 16, 16) & 0xFFFF;
                   },
                   [](std::size_t f, std::size_t) {
                     double sum = 0;
                     for (std::size_t ch = 0; ch < 12; ++ch)
                       sum += Quantised(Common(f) + Share(ch, 12), 16);
                     return static_cast<float>(sum / 12);
                   }},
        FormatCase{"Pcm8MostChannels",
                   {.tag = 1, .channels = kMaxChannels, .bits = 8, .containerBytes = 1},
                   [](std::size_t f, std::size_t ch) {
                     return (Padded(Common(f) + Share(ch, kMaxChannels), 8, 8) + 128) & 0xFF;
                   },
                   [](std::size_t f, std::size_t) {
                     double sum = 0;
                     for (std::size_t ch = 0; ch < kMaxChannels; ++ch)
                       sum += Quantised(Common(f) + Share(ch, kMaxChannels), 8);
                     return static_cast<float>(sum / kMaxChannels);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

using MixedDownLoop = DiskOutputTest;

// Mixed down, then resampled: a level common to 12 float channels (each with its own share on top)
// comes out at that level on both device channels from the loop's first frame on.
TEST_F(MixedDownLoop, KeepsTheCommonLevelThroughTheRateConverter) {
  constexpr std::uint16_t Channels = 12;
  constexpr float Level = 0.25f;
  Bytes data;
  for (std::size_t frame = 0; frame < 441; ++frame) {
    for (std::size_t channel = 0; channel < Channels; ++channel) {
      const auto value = static_cast<float>(Level + Share(channel, Channels));
      std::uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      PutLe(data, bits, 4);
    }
  }
  SetWaveBuffer(WaveWithHeader(
      {.tag = 3, .channels = Channels, .rate = 44100, .bits = 32, .containerBytes = 4}, data));
  ChooseDeviceSettings({DeviceRate, AUDIO_F32SYS, 2, static_cast<int>(BufferFrames)});

  ASSERT_EQ(PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC), 1);
  ASSERT_TRUE(WaitForVoiceFrames(DeviceRate));
  const Bytes played = StopAndRead();
  std::vector<float> samples(played.size() / sizeof(float));
  std::memcpy(samples.data(), played.data(), samples.size() * sizeof(float));

  const auto sound = std::find_if(samples.begin(), samples.end(), [](float v) { return v != 0; });
  ASSERT_NE(sound, samples.end()) << "nothing was played";
  ASSERT_GE(samples.end() - sound, 2 * DeviceRate);
  const auto [low, high] = std::minmax_element(sound, sound + 2 * DeviceRate);
  EXPECT_NEAR(*low, Level, 1e-3);
  EXPECT_NEAR(*high, Level, 1e-3);
}

}  // namespace
