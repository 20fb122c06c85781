// With no sound server to reach (SDL's PulseAudio driver, from the test's environment, is pointed
// at a socket that does not exist), play calls are still taken at once, the sound layer keeps
// trying to open a device in the background, and it says so once: never a line per retry, and none
// of libasound's own lines from SDL's ALSA fallback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "playback/playback_control.h"
#include "playback/sound_call.h"
#include "sound_test_support.h"
#include "tests/captured_stderr.h"

// Registered as the window registers its bar.
[[maybe_unused]] const bool speedBarRegistered =
    (SetSpeedReader([] { return std::int16_t{41}; }), true);

class NoSoundDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(setenv("PULSE_SERVER", "unix:/nonexistent/waveloop/native", 1), 0);
  }
  void TearDown() override {
    CloseSoundDevice();
    WaveBuffer = std::make_shared<SharedBytes>(0);
  }
};

TEST_F(NoSoundDevice, CallsAreTakenAndTheLackIsSaidOnceWhateverTheRetries) {
  SetWaveBuffer(MakeWaveImage({1, 1, 22050, 16}, NoiseBytes(2000, 0)));
  CapturedStderr captured;
  PlayWave();
  ChangeSpeed();
  // Long enough for the layer to retry on its own (every second) as well as at each play call.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC), 1);
  StopWave();
  PlayWave();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  CloseSoundDevice();
  const std::string said = captured.Finish();

  EXPECT_NE(said.find("waveloop: no sound"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_FALSE(SoundDeviceOpen());
  EXPECT_EQ(ReadSoundCounters().callbacks, 0u);
}

TEST_F(NoSoundDevice, ChangeSpeedStillWritesTheRateByte) {
  SetWaveBuffer(MakeWaveImage({1, 1, 22050, 16}, NoiseBytes(2000, 0)));
  ChangeSpeed();
  EXPECT_EQ(WaveBuffer->bytes()[RateByteIndex], 41);
  EXPECT_EQ(WaveBuffer->bytes()[24], 0x22);
}
