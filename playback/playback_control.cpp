#include "playback/playback_control.h"

#include <algorithm>
#include <utility>

#include "playback/sound_call.h"
#include "wave/wave_buffer.h"

namespace {

// Window thread only, like every caller of these procedures.
SpeedReader& RegisteredSpeedReader() {
  static SpeedReader reader;
  return reader;
}

}  // namespace

void SetSpeedReader(SpeedReader reader) { RegisteredSpeedReader() = std::move(reader); }

void PlayWave() { PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC); }

// The image from the buffer's second byte is no RIFF/WAVE image, so the call only ends the sound.
// With fewer than 2 bytes loaded the view is empty, which ends the sound the same way.
void StopWave() {
  PlaySoundA({WaveBuffer, std::min<std::size_t>(1, WaveBuffer->size())}, 0, SND_MEMORY | SND_ASYNC);
}

// With fewer bytes than the rate byte needs, nothing is written, and the play call, finding no
// playable image, only ends the sound.
void ChangeSpeed() {
  const SpeedReader& speed = RegisteredSpeedReader();
  if (WaveBuffer->size() > RateByteIndex && speed) {
    WaveBuffer->Store(RateByteIndex, static_cast<std::uint8_t>(speed()));
  }
  PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC);
}
