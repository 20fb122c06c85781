#include "playback/playback_control.h"

#include <utility>

#include "playback/sound_call.h"
#include "playback/sound_device.h"
#include "wave/wave_buffer.h"

namespace {

// Window thread only, like every caller of these procedures.
SpeedReader& RegisteredSpeedReader() {
  static SpeedReader reader;
  return reader;
}

}  // namespace

void SetSpeedReader(SpeedReader reader) { RegisteredSpeedReader() = std::move(reader); }

// The sound server lists the loop under the name of the file it plays.
void PlayWave() {
  SetStreamName(WaveBuffer->fileName());
  PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC);
}

// The stop call hands over no image at all, so it only ends the sound, whatever the buffer holds:
// the image from the buffer's second byte is a playable wave when the file has one stray byte
// before its RIFF header, and a stop must never start that.
void StopWave() { PlaySoundA({}, 0, SND_MEMORY | SND_ASYNC); }

std::optional<std::int16_t> SpeedBarPosition() {
  const SpeedReader& speed = RegisteredSpeedReader();
  if (!speed) return std::nullopt;
  return speed();
}

void ChangeSpeed() { ChangeSpeedTo(SpeedBarPosition()); }

// With fewer bytes than the rate byte needs, nothing is written, and the play call, finding no
// playable image, only ends the sound.
void ChangeSpeedTo(std::optional<std::int16_t> position, bool restart) {
  if (WaveBuffer->size() > RateByteIndex && position) {
    WaveBuffer->Store(RateByteIndex, static_cast<std::uint8_t>(*position));
  }
  if (restart) PlaySoundA({WaveBuffer, 0}, 0, SND_LOOP | SND_MEMORY | SND_ASYNC);
}
