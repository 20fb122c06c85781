// With no sound server to reach (SDL's PulseAudio driver, from the test's environment, is pointed at
// a socket that does not exist), the calls play nothing, say why once, and the program goes on.
#include <gtest/gtest.h>

#include "playback/playback_control.h"
#include "playback/sound_call.h"
#include "sound_test_support.h"

std::int16_t SpeedBarPosition() { return 41; }

class NoSoundDevice : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(setenv("PULSE_SERVER", "unix:/nonexistent/waveloop/native", 1), 0); }
};

TEST_F(NoSoundDevice, CallsPlayNothingSayWhyOnceAndTheSpeedByteIsStillWritten) {
  SetWaveBuffer(MakeWaveImage({1, 1, 22050, 16}, NoiseBytes(2000, 0)));
  ::testing::internal::CaptureStderr();
  PlayWave();
  ChangeSpeed();
  EXPECT_EQ(PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC), 0);
  StopWave();
  WaveBuffer = std::make_shared<SharedBytes>(0);
  StopWave();
  ChangeSpeed();
  const std::string said = ::testing::internal::GetCapturedStderr();

  EXPECT_NE(said.find("no sound"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(ReadSoundCounters().callbacks, 0u);
}

TEST_F(NoSoundDevice, ChangeSpeedStillWritesTheRateByte) {
  SetWaveBuffer(MakeWaveImage({1, 1, 22050, 16}, NoiseBytes(2000, 0)));
  ChangeSpeed();
  EXPECT_EQ(WaveBuffer->bytes()[RateByteIndex], 41);
  EXPECT_EQ(WaveBuffer->bytes()[24], 0x22);
}
