// The sound layer played through SDL's disk driver, which writes exactly what the device plays.
// The device runs at the image's own rate and format wherever SDL has that format, so what is
// played can be compared byte for byte with the image's data.
#include "playback/sound_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "playback/playback_control.h"
#include "sound_test_support.h"

namespace {

std::int16_t speedBar = 40;

constexpr int BufferFrames = 256;

std::size_t FrameBytes(const DeviceSettings& device) {
  return SDL_AUDIO_BITSIZE(device.format) / 8u * static_cast<std::size_t>(device.channels);
}

std::size_t BufferBytes(const DeviceSettings& device) { return BufferFrames * FrameBytes(device); }

std::uint8_t Silence(const DeviceSettings& device) {
  return device.format == AUDIO_U8 ? 0x80 : 0x00;
}

bool AllSilent(const Bytes& played, std::size_t from, std::uint8_t silence) {
  return std::all_of(played.begin() + static_cast<std::ptrdiff_t>(from), played.end(),
                     [silence](std::uint8_t b) { return b == silence; });
}

}  // namespace

// Registered as the window registers its bar.
[[maybe_unused]] const bool speedBarRegistered = (SetSpeedReader([] { return speedBar; }), true);

// What a device of the given format plays for an image's data.
using Expectation = std::function<Bytes(const Bytes& data)>;

Bytes AsIs(const Bytes& data) { return data; }

// 24-bit samples become the top three bytes of 32-bit ones.
Bytes Widened24(const Bytes& data) {
  Bytes out;
  for (std::size_t i = 0; i + 3 <= data.size(); i += 3)
    out.insert(out.end(), {0, data[i], data[i + 1], data[i + 2]});
  return out;
}

// 32-bit samples as float carries them: rounded to their top 24 significant bits (the sound
// passes through float on its way to the device).
Bytes Through32BitFloat(const Bytes& data) {
  Bytes out;
  for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
    std::int32_t sample;
    std::memcpy(&sample, &data[i], 4);
    const double carried = static_cast<float>(static_cast<double>(sample) / 2147483648.0);
    const auto back = static_cast<std::int32_t>(
        std::clamp(std::llround(carried * 2147483648.0), -2147483648LL, 2147483647LL));
    std::uint8_t bytes[4];
    std::memcpy(bytes, &back, 4);
    out.insert(out.end(), bytes, bytes + 4);
  }
  return out;
}

// Unsigned 8-bit mono as 32-bit float stereo: b / 128 - 1 on both channels.
Bytes FloatStereoFromU8(const Bytes& data) {
  Bytes out;
  for (std::uint8_t b : data) {
    const float value = static_cast<float>(b) / 128.0f - 1.0f;
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    for (int channel = 0; channel < 2; ++channel) out.insert(out.end(), bytes, bytes + 4);
  }
  return out;
}

struct FormatCase {
  const char* name;
  SoundFormat image;
  DeviceSettings device;
  std::size_t frames;  // of data in the image
  Expectation expected;
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class LoopFormats : public DiskOutputTest, public ::testing::WithParamInterface<FormatCase> {};

// The loop is the data repeated, wrap after wrap, with no gap and no frame repeated or dropped.
TEST_P(LoopFormats, PlaysTheDataOverAndOverFromItsFirstFrame) {
  const FormatCase& c = GetParam();
  const Bytes data =
      NoiseBytes(c.frames * c.image.channels * (c.image.bits / 8u), Silence(c.device));
  SetWaveBuffer(MakeWaveImage(c.image, data));
  ChooseDeviceSettings(c.device);
  const Bytes expected = c.expected(data);
  const std::size_t loopFrames = expected.size() / FrameBytes(c.device);

  PlayWave();
  ASSERT_TRUE(WaitForVoiceFrames(5 * loopFrames));
  const Bytes played = StopAndReadLoop(BufferBytes(c.device), Silence(c.device));

  const std::optional<LoopRun> run = FindLoop(played, expected, BufferBytes(c.device));
  ASSERT_TRUE(run) << "the data never starts at a buffer boundary";
  EXPECT_EQ(run->starts.size(), 1u);
  EXPECT_EQ(run->end, played.size())
      << "the loop broke off after " << run->end - run->starts[0] << " bytes";
  EXPECT_GE(played.size() - run->starts[0], 5 * expected.size());
  EXPECT_TRUE(std::all_of(played.begin(),
                          played.begin() + static_cast<std::ptrdiff_t>(run->starts[0]),
                          [&](std::uint8_t b) { return b == Silence(c.device); }));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LoopFormats,
    ::testing::Values(
        FormatCase{"U8Mono", {1, 1, 8000, 8}, {8000, AUDIO_U8, 1, BufferFrames}, 1001, AsIs},
        FormatCase{
            "S16Stereo", {1, 2, 22050, 16}, {22050, AUDIO_S16LSB, 2, BufferFrames}, 1001, AsIs},
        FormatCase{"S24Stereo",
                   {1, 2, 48000, 24},
                   {48000, AUDIO_S32LSB, 2, BufferFrames},
                   1001,
                   Widened24},
        FormatCase{"S32Mono",
                   {1, 1, 44100, 32},
                   {44100, AUDIO_S32LSB, 1, BufferFrames},
                   1001,
                   Through32BitFloat},
        FormatCase{
            "FloatStereo", {3, 2, 96000, 32}, {96000, AUDIO_F32LSB, 2, BufferFrames}, 1001, AsIs},
        FormatCase{
            "S16SixChannels", {1, 6, 48000, 16}, {48000, AUDIO_S16LSB, 6, BufferFrames}, 333, AsIs},
        FormatCase{
            "U8EightChannels", {1, 8, 8000, 8}, {8000, AUDIO_U8, 8, BufferFrames}, 257, AsIs},
        FormatCase{"U8ThreeFrames", {1, 1, 8000, 8}, {8000, AUDIO_U8, 1, BufferFrames}, 3, AsIs},
        // The device's usual format: SDL converts, the voice must tell it the image's format right.
        FormatCase{"U8MonoToFloatStereo",
                   {1, 1, 8000, 8},
                   {8000, AUDIO_F32SYS, 2, BufferFrames},
                   1001,
                   FloatStereoFromU8}),
    [](const auto& info) { return std::string(info.param.name); });

using OneShot = DiskOutputTest;

TEST_F(OneShot, WithoutTheLoopFlagPlaysTheDataOnceThenSilence) {
  const DeviceSettings device{8000, AUDIO_U8, 1, BufferFrames};
  const Bytes data = NoiseBytes(1001, Silence(device));
  SetWaveBuffer(MakeWaveImage({1, 1, 8000, 8}, data));
  ChooseDeviceSettings(device);

  EXPECT_EQ(PlaySoundA({WaveBuffer, 0}, 0, SND_MEMORY | SND_ASYNC), 1);
  ASSERT_TRUE(WaitForVoiceFrames(data.size()));
  ASSERT_TRUE(WaitForMoreCallbacks(8));
  const Bytes played = StopAndRead();

  const std::optional<LoopRun> run = FindLoop(played, data, BufferBytes(device));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->end - run->starts[0], data.size());
  EXPECT_TRUE(AllSilent(played, run->end, Silence(device)));
  EXPECT_GE(played.size() - run->end, 4 * BufferBytes(device));
}

using Speed = DiskOutputTest;

// Signed 16-bit mono as 32-bit float mono: s / 32768.
Bytes FloatMonoFromS16(const Bytes& data) {
  Bytes out;
  for (std::size_t i = 0; i + 2 <= data.size(); i += 2) {
    const auto sample = static_cast<std::int16_t>(data[i] | data[i + 1] << 8);
    const float value = static_cast<float>(sample) / 32768.0f;
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    out.insert(out.end(), bytes, bytes + 4);
  }
  return out;
}

// The image starts at 10530 Hz (rate bytes 0x22, 0x29); the bar at 86 makes it 22050 Hz, the
// device's rate, so from the restart on the data is played sample for sample.
TEST_F(Speed, ChangeSpeedWritesTheRateByteAndRestartsFromTheFirstFrameEachTime) {
  // Without a fade, so that each restart's first frames are the data alone.
  const DeviceSettings device{22050, AUDIO_F32SYS, 1, BufferFrames, {}};
  const Bytes samples = NoiseBytes(2 * 1001, 0);
  const Bytes data = FloatMonoFromS16(samples);
  SetWaveBuffer(MakeWaveImage({1, 1, 10530, 16}, samples));
  ChooseDeviceSettings(device);
  const std::uint64_t loopFrames = 1001;

  PlayWave();
  ASSERT_TRUE(WaitForVoiceFrames(3 * loopFrames));
  speedBar = 86;
  ChangeSpeed();
  const auto rate = WaveBuffer->bytes().subspan(24, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(rate.begin(), rate.end()),
            (std::vector<std::uint8_t>{0x22, 0x56, 0, 0}));

  // A second change of the bar restarts again, mid-loop.
  ASSERT_TRUE(WaitForVoiceFrames(ReadSoundCounters().voiceFrames + loopFrames * 5 / 2));
  ChangeSpeed();
  ASSERT_TRUE(WaitForVoiceFrames(ReadSoundCounters().voiceFrames + 3 * loopFrames));
  const Bytes played = StopAndReadLoop(BufferBytes(device), Silence(device));

  const std::optional<LoopRun> run = FindLoop(played, data, BufferBytes(device));
  ASSERT_TRUE(run);
  ASSERT_EQ(run->starts.size(), 2u);
  EXPECT_EQ(run->end, played.size());
  const auto firstSound =
      std::find_if(played.begin(), played.end(), [](std::uint8_t b) { return b != 0; });
  EXPECT_LT(firstSound - played.begin(), static_cast<std::ptrdiff_t>(run->starts[0]))
      << "nothing was heard at the first rate before the change";
  EXPECT_GE(run->starts[1] - run->starts[0], 2 * data.size());
}

// What ends the sound: the stop call, also with fewer bytes loaded than it needs or with a file
// whose wave image starts one byte in (a stray byte before "RIFF": selecting it plays nothing, and
// the stop after it must not play it either), and a speed change with too few bytes for the rate
// byte. None of them writes a byte.
struct EndCase {
  const char* name;
  std::optional<Bytes> replacement;  // the buffer's new contents before the call
  void (*call)();
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

// A valid image of loud noise after one stray byte: heard at once if anything starts it.
Bytes StrayByteThenImage() {
  Bytes bytes{0x00};
  const Bytes image = MakeWaveImage({1, 1, 8000, 8}, NoiseBytes(4000, 0x80));
  bytes.insert(bytes.end(), image.begin(), image.end());
  return bytes;
}

class EndsTheSound : public DiskOutputTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndsTheSound, AndSilenceFollows) {
  const EndCase& c = GetParam();
  const DeviceSettings device{8000, AUDIO_U8, 1, BufferFrames};
  const Bytes data = NoiseBytes(1001, Silence(device));
  SetWaveBuffer(MakeWaveImage({1, 1, 8000, 8}, data));
  ChooseDeviceSettings(device);
  PlayWave();
  ASSERT_TRUE(WaitForVoiceFrames(2 * data.size()));

  if (c.replacement) SetWaveBuffer(*c.replacement);
  const auto before = WaveBuffer->bytes();
  const Bytes bytesBefore(before.begin(), before.end());
  speedBar = 99;
  c.call();
  const auto after = WaveBuffer->bytes();
  EXPECT_EQ(Bytes(after.begin(), after.end()), bytesBefore);
  ASSERT_TRUE(WaitForMoreCallbacks(8));
  const Bytes played = StopAndRead();

  const std::optional<LoopRun> run = FindLoop(played, data, BufferBytes(device));
  ASSERT_TRUE(run);
  // A call that started the image again, even once, would show as a second start.
  EXPECT_EQ(run->starts.size(), 1u) << "the sound started again from its first byte";
  EXPECT_GE(run->end - run->starts[0], 2 * data.size());
  EXPECT_TRUE(AllSilent(played, run->end, Silence(device))) << "a sound played after the call";
  EXPECT_GE(played.size() - run->end, 4 * BufferBytes(device));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, EndsTheSound,
    ::testing::Values(EndCase{"StopWave", std::nullopt, StopWave},
                      EndCase{"StopWaveWithNothingLoaded", Bytes{}, StopWave},
                      EndCase{"StopWaveWithOneByte", Bytes{0x52}, StopWave},
                      EndCase{"StopWaveAfterAStrayByteImage", StrayByteThenImage(),
                              [] {
                                PlayWave();  // plays nothing: the image from byte 0 is no wave
                                StopWave();
                              }},
                      EndCase{"ChangeSpeedWith25Bytes", NoiseBytes(25, 0), ChangeSpeed}),
    [](const auto& info) { return std::string(info.param.name); });

using Live = DiskOutputTest;

// An effect writes the buffer while it loops: the loop goes on from where it was, with the new
// bytes, without a restart, soon after the effect ends.
TEST_F(Live, AnEditOfTheBufferIsHeardInTheRunningLoop) {
  const DeviceSettings device{8000, AUDIO_U8, 1, BufferFrames};
  Bytes oldData = NoiseBytes(1001, 0);
  for (auto& b : oldData) b &= 0x7f;  // 1 to 127: the edit below changes every byte
  Bytes newData = oldData;
  for (auto& b : newData) b += 128;
  SetWaveBuffer(MakeWaveImage({1, 1, 8000, 8}, oldData));
  ChooseDeviceSettings(device);
  PlayWave();
  ASSERT_TRUE(WaitForVoiceFrames(3 * oldData.size() + 500));

  WaveBuffer->EditRange(CanonicalHeaderBytes, WaveBuffer->size(),
                        [](std::size_t, std::span<std::uint8_t> part) {
                          for (auto& b : part) b += 128;
                        });
  const std::uint64_t playedByEdit = ReadSoundCounters().voiceFrames;
  ASSERT_TRUE(WaitForVoiceFrames(playedByEdit + 3 * oldData.size()));
  const Bytes played = StopAndReadLoop(BufferBytes(device), Silence(device));

  const std::optional<LoopRun> run = FindLoop(played, oldData, BufferBytes(device));
  ASSERT_TRUE(run);
  ASSERT_LT(run->end, played.size()) << "the edit was never heard";
  const std::size_t start = run->starts[0];
  for (std::size_t i = run->end; i < played.size(); ++i) {
    ASSERT_EQ(played[i], newData[(i - start) % newData.size()])
        << "at byte " << i - start << " of the loop";
  }
  EXPECT_GE(run->end - start, 3 * oldData.size());
  // Heard at most a feed of the stream and a device buffer after the edit.
  EXPECT_LE(run->end - start, playedByEdit + 1024 + 2 * BufferFrames);
}

using Calls = DiskOutputTest;

TEST_F(Calls, ReturnWhetherASoundStarted) {
  ChooseDeviceSettings({8000, AUDIO_U8, 1, BufferFrames});
  SetWaveBuffer(MakeWaveImage({1, 1, 8000, 8}, NoiseBytes(100, 0x80)));
  EXPECT_EQ(PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC), 1);
  EXPECT_EQ(PlaySoundA({WaveBuffer, 1}, 0, SND_MEMORY | SND_ASYNC), 0);
  EXPECT_EQ(PlaySoundA({WaveBuffer, WaveBuffer->size() + 5}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC),
            0);
  EXPECT_EQ(PlaySoundA({nullptr, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC), 0);
  EXPECT_EQ(PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_ASYNC), 0)
      << "only in-memory images are played";
}

// Closing the window before any file was played makes a stop call: it must open no device (with a
// hung sound server, opening one would never end). The disk driver creates its file on opening.
TEST_F(Calls, AStopWithNothingPlayingOpensNoDevice) {
  ChooseDeviceSettings({8000, AUDIO_U8, 1, BufferFrames});
  StopWave();
  SetWaveBuffer(MakeWaveImage({1, 1, 8000, 8}, NoiseBytes(100, 0x80)));
  StopWave();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(SoundDeviceOpen());
  EXPECT_FALSE(std::filesystem::exists(file_));

  PlayWave();  // the same file is made as soon as a sound needs the device
  EXPECT_TRUE(WaitForCounters([](const SoundCounters& c) { return c.callbacks > 0; }));
  EXPECT_TRUE(std::filesystem::exists(file_));
}

// Waits, for at most 10 s, until the device is closed.
bool WaitForDeviceClosed() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (SoundDeviceOpen()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// What leaves the device with nothing to play: it is then closed, so that the sound server can
// suspend its output and the program sleeps, and the next play call opens it again.
struct QuietCase {
  const char* name;
  void (*silence)();  // called while a loop plays
};

void PrintTo(const QuietCase& c, std::ostream* out) { *out << c.name; }

class ClosesWhenQuiet : public DiskOutputTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(ClosesWhenQuiet, AndTheNextPlayOpensItAgain) {
  ChooseDeviceSettings({8000, AUDIO_U8, 1, BufferFrames});
  SetWaveBuffer(MakeWaveImage({1, 1, 8000, 8}, NoiseBytes(1001, 0x80)));
  PlayWave();
  ASSERT_TRUE(WaitForVoiceFrames(2002));
  ASSERT_TRUE(SoundDeviceOpen());

  GetParam().silence();
  ASSERT_TRUE(WaitForDeviceClosed()) << "the device stays open with nothing to play";
  // It stays closed: nothing wants it until the next play call.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(SoundDeviceOpen());

  SetWaveBuffer(MakeWaveImage({1, 1, 8000, 8}, NoiseBytes(1001, 0x80)));
  PlayWave();
  EXPECT_TRUE(WaitForVoiceFrames(2002)) << "the next play was not heard";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ClosesWhenQuiet,
    ::testing::Values(QuietCase{"StopWave", StopWave},
                      QuietCase{"AFailedPlay",
                                [] {
                                  SetWaveBuffer(Bytes{0x52});
                                  PlayWave();
                                }},
                      QuietCase{"AOneShotSoundsToItsEnd",
                                [] {
                                  PlaySoundA({WaveBuffer, 0}, 0, SND_MEMORY | SND_ASYNC);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// A constant float image: every sample `value`.
Bytes ConstantFloatImage(float value, std::size_t frames) {
  Bytes data;
  std::uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  for (std::size_t i = 0; i < frames; ++i) data.insert(data.end(), bytes, bytes + 4);
  return MakeWaveImage({3, 1, 8000, 32}, data);
}

std::vector<float> AsFloats(const Bytes& bytes) {
  std::vector<float> values(bytes.size() / 4);
  std::memcpy(values.data(), bytes.data(), values.size() * 4);
  return values;
}

// What replaces a sound: it fades out under what follows, in a straight line, instead of stopping
// dead (a step that is heard as a click).
struct FadeCase {
  const char* name;
  float next;  // the value heard after the change
  void (*change)();
};

void PrintTo(const FadeCase& c, std::ostream* out) { *out << c.name; }

class FadesOut : public DiskOutputTest, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(FadesOut, TheOldSoundInAStraightLine) {
  const FadeCase& c = GetParam();
  // 8000 Hz float mono, the fade of 4 ms: 32 frames.
  constexpr std::size_t FadeFrames = 32;
  ChooseDeviceSettings({8000, AUDIO_F32SYS, 1, BufferFrames, std::chrono::milliseconds(4)});
  SetWaveBuffer(ConstantFloatImage(0.5f, 1000));
  PlayWave();
  ASSERT_TRUE(WaitForVoiceFrames(3000));
  c.change();
  ASSERT_TRUE(WaitForMoreCallbacks(8));
  const std::vector<float> played = AsFloats(StopAndRead());

  const auto first = std::find(played.begin(), played.end(), 0.5f);
  ASSERT_NE(first, played.end()) << "the first sound was never played";
  const auto change = std::find_if(first, played.end(), [](float v) { return v != 0.5f; });
  ASSERT_GE(played.end() - change, static_cast<std::ptrdiff_t>(FadeFrames + BufferFrames));
  for (std::size_t k = 0; k < FadeFrames; ++k) {
    const float faded = 0.5f * static_cast<float>(FadeFrames - k) / (FadeFrames + 1);
    EXPECT_NEAR(change[static_cast<std::ptrdiff_t>(k)], c.next + faded, 1e-6) << "frame " << k;
  }
  for (auto after = change + FadeFrames; after != change + FadeFrames + BufferFrames; ++after)
    ASSERT_EQ(*after, c.next) << "the old sound goes on after its fade";
}

INSTANTIATE_TEST_SUITE_P(Changes, FadesOut,
                         ::testing::Values(FadeCase{"Stop", 0.0f, StopWave},
                                           FadeCase{"AnotherSound", -0.25f,
                                                    [] {
                                                      SetWaveBuffer(
                                                          ConstantFloatImage(-0.25f, 1000));
                                                      PlayWave();
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file chosen while another plays: the device opens again under its name (the stream's name on
// the server cannot change while open), and the file plays there from its first frame, having
// played none of it into the device it replaced. SDL's disk driver starts its file afresh at each
// opening, so what is read back is the second device's alone.
class AnotherFile : public DiskOutputTest {};

TEST_F(AnotherFile, PlaysFromItsFirstFrameOnTheDeviceOpenedAgainUnderItsName) {
  const DeviceSettings device{8000, AUDIO_F32SYS, 1, BufferFrames, std::chrono::milliseconds(4)};
  ChooseDeviceSettings(device);
  // The first file plays once, so that the count of frames played stops at its end: the disk driver
  // runs far faster than real time, and a loop's count would race ahead of any wait below.
  constexpr std::size_t FirstFrames = 1000;
  SetWaveBuffer(ConstantFloatImage(0.5f, FirstFrames), "first.wav");
  SetStreamName(WaveBuffer->fileName());
  PlaySoundA({WaveBuffer, 0}, 0, SND_MEMORY | SND_ASYNC);
  ASSERT_TRUE(WaitForVoiceFrames(FirstFrames));

  // Values that are never silence and tell each frame from the others.
  constexpr std::size_t Frames = 1000;
  std::vector<float> ramp(Frames);
  for (std::size_t i = 0; i < Frames; ++i) ramp[i] = static_cast<float>(i + 1) / (Frames + 1);
  Bytes data(Frames * 4);
  std::memcpy(data.data(), ramp.data(), data.size());
  SetWaveBuffer(MakeWaveImage({3, 1, 8000, 32}, data), "second.wav");
  PlayWave();
  // The counters start again at the new device's opening; without one, the old device would count
  // on from the first file's frames.
  ASSERT_TRUE(WaitForVoiceFrames(FirstFrames + 5 * Frames));
  const Bytes played = StopAndReadLoop(BufferBytes(device), Silence(device));

  const std::optional<LoopRun> run = FindLoop(played, data, BufferBytes(device));
  ASSERT_TRUE(run) << "the second file never starts at a buffer boundary";
  EXPECT_EQ(run->starts.size(), 1u);
  EXPECT_EQ(run->end, played.size()) << "the loop broke off";
  EXPECT_TRUE(std::all_of(played.begin(),
                          played.begin() + static_cast<std::ptrdiff_t>(run->starts[0]),
                          [&](std::uint8_t b) { return b == Silence(device); }))
      << "something other than silence came before the second file's first frame";
}
