// The sound thread against the window thread: the device's callback keeps reading the buffer while
// the real effects rewrite it, loads replace it and play calls exchange voices. Run under
// ThreadSanitizer (data races) and AddressSanitizer (reads of released storage). SDL's disk driver
// writes to /dev/null as fast as it can, so callbacks run back to back.
#include <gtest/gtest.h>

#include "playback/playback_control.h"
#include "playback/sound_call.h"
#include "sound_test_support.h"
#include "wave/effects.h"
#include "wave/helper_thread.h"

namespace {

std::int16_t speedBar = 40;

// Every effect in turn, as the window's buttons and Volume bar make them. The echo reads bytes
// 1500 back, across the border of the chunk it holds locked.
void EveryEffect() {
  const float whole = 97, fraction = 93.3f;
  ChangeVolume(whole);
  AddNoise();
  AddEcho();
  ChangeVolume(fraction);
}

}  // namespace

// Registered as the window registers its bar.
[[maybe_unused]] const bool speedBarRegistered = (SetSpeedReader([] { return speedBar; }), true);

class SoundThread : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSoundAtFullSpeedTo("/dev/null");
    ChooseDeviceSettings({48000, AUDIO_F32SYS, 2, 256});
  }
  void TearDown() override {
    CloseSoundDevice();
    WaveBuffer = std::make_shared<SharedBytes>(0);
  }
};

TEST_F(SoundThread, PlaysOnWhileEffectsLoadsAndPlayCallsComeFromTheWindowThread) {
  const SoundFormat formats[] = {
      {1, 1, 8000, 8}, {1, 2, 44100, 16}, {1, 2, 96000, 24}, {3, 6, 22050, 32}, {1, 1, 300, 16}};
  for (int round = 0; round < 30; ++round) {
    const SoundFormat& format = formats[round % std::size(formats)];
    // Over 64 KiB, so that the sound thread and the effects meet in several chunks.
    const std::size_t frameBytes = format.channels * (format.bits / 8u);
    SetWaveBuffer(
        MakeWaveImage(format, NoiseBytes((150'000 + 977 * round) / frameBytes * frameBytes, 0)));
    PlayWave();
    ASSERT_TRUE(WaitForMoreCallbacks(2));
    EveryEffect();
    speedBar = static_cast<std::int16_t>(20 + round * 6);
    ChangeSpeed();
    ASSERT_TRUE(WaitForMoreCallbacks(2));
    if (round % 3 == 0) StopWave();
  }
  const SoundCounters counters = ReadSoundCounters();
  EXPECT_GT(counters.voiceFrames, 0u);
  EXPECT_EQ(counters.missingFrames, 0u);
}

// An image large enough for the effects to share it with their helper thread: two threads edit
// their halves under the chunk locks while the sound thread reads the loop.
TEST_F(SoundThread, PlaysOnWhileTwoThreadsRunTheEffectsOverALargeImage) {
  const SoundFormat format{1, 2, 44100, 16};
  SetWaveBuffer(MakeWaveImage(format, NoiseBytes(SmallestSplitWork + 4000, 0)));
  PlayWave();
  ASSERT_TRUE(WaitForMoreCallbacks(2));
  const SoundCounters before = ReadSoundCounters();
  for (int round = 0; round < 2; ++round) {
    EveryEffect();
    ASSERT_TRUE(WaitForMoreCallbacks(2));
  }
  const SoundCounters after = ReadSoundCounters();
  EXPECT_GT(after.voiceFrames, before.voiceFrames);
  EXPECT_EQ(after.missingFrames, before.missingFrames);
}

// The voice keeps what it plays alive after a load has replaced it, and lets it go when it ends.
TEST_F(SoundThread, AReplacedBufferLivesUntilItsSoundEnds) {
  SetWaveBuffer(MakeWaveImage({1, 2, 44100, 16}, NoiseBytes(400'000, 0)));
  const std::weak_ptr<SharedBytes> first = WaveBuffer;
  PlayWave();
  SetWaveBuffer(MakeWaveImage({1, 1, 8000, 8}, NoiseBytes(100'000, 0x80)));
  ASSERT_TRUE(WaitForMoreCallbacks(20));
  EXPECT_FALSE(first.expired()) << "the bytes being played were released";

  const std::weak_ptr<SharedBytes> second = WaveBuffer;
  PlayWave();
  EXPECT_TRUE(first.expired()) << "the ended sound still holds its bytes";
  ASSERT_TRUE(WaitForMoreCallbacks(20));
  WaveBuffer = std::make_shared<SharedBytes>(0);
  EXPECT_FALSE(second.expired());
  StopWave();
  EXPECT_TRUE(second.expired());
}

// The program ends with its device open and a loop playing: the sound thread must not run on
// what the end of the program destroys.
TEST(SoundAtTheEnd, TheProgramEndsCleanlyWhileALoopPlays) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        WriteSoundAtFullSpeedTo("/dev/null");
        ChooseDeviceSettings({48000, AUDIO_F32SYS, 2, 256});
        SetWaveBuffer(MakeWaveImage({1, 2, 44100, 16}, NoiseBytes(400'000, 0)));
        PlayWave();
        if (!WaitForMoreCallbacks(50)) std::exit(2);
        WaveBuffer = std::make_shared<SharedBytes>(0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
