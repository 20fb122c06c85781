#include "playback/sound_call.h"

#include <algorithm>
#include <optional>
#include <span>

#include "playback/sound_device.h"
#include "playback/voice.h"
#include "playback/wave_layout.h"

int PlaySoundA(const SoundImage& image, int /*hmod*/, std::uint32_t flags) {
  // Every call plays in the background: the layer has no waiting form.
  std::unique_ptr<Voice> voice;
  if ((flags & SND_MEMORY) != 0 && image.bytes) {
    const std::span<const std::uint8_t> all = image.bytes->bytes();
    const std::size_t first = std::min(image.first, all.size());
    if (const std::optional<WaveLayout> layout = ReadWaveLayout(all.subspan(first))) {
      voice = Voice::Create({image.bytes, first}, *layout, (flags & SND_LOOP) != 0,
                            PlannedDeviceFormat());
    }
  }
  const bool started = voice != nullptr;
  // The sound in progress ends here; it is freed when this statement ends, outside the voice's
  // lock. The device is opened, or opened again, by the sound layer's own thread: never waited for
  // here.
  ExchangeVoice(std::move(voice));
  return started ? 1 : 0;
}
