#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "playback/sound_call.h"
#include "playback/wave_layout.h"

// What the open device takes: its rate, sample format and channels.
struct DeviceFormat {
  int rate = 0;
  SDL_AudioFormat format = 0;
  int channels = 0;
};

// One image being played: reads its frames live from the shared bytes, as they are when read, and
// turns them into device frames through an SDL audio stream (SDL's converter and resampler).
//
// Made on the calling thread, then used only by the sound thread, which owns it while it plays.
class Voice {
  struct Key {
    explicit Key() = default;
  };

 public:
  // nullptr when SDL cannot convert the image's format to the device's.
  static std::unique_ptr<Voice> Create(const SoundImage& image, const WaveLayout& layout, bool loop,
                                       const DeviceFormat& device);
  // Only through Create, which alone can make a Key.
  Voice(Key, const SoundImage& image, const WaveLayout& layout, bool loop, const DeviceFormat& device,
        int holdFactor, SDL_AudioStream* stream);
  ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // Sound thread: writes the next device frames into out and returns how many bytes it wrote. Fewer
  // than out.size() once a one-shot sound has ended (then finished() is true), or on a failure.
  std::size_t Render(std::span<std::uint8_t> out);
  bool finished() const noexcept { return finished_; }

 private:
  struct StreamDeleter {
    void operator()(SDL_AudioStream* stream) const noexcept { SDL_FreeAudioStream(stream); }
  };

  // Puts about enough source frames into the stream for `outBytes` more device bytes. false when a
  // one-shot sound has no frames left or the stream refused them.
  bool Feed(std::size_t outBytes);

  std::shared_ptr<const SharedBytes> bytes_;
  std::uint64_t dataStart_;       // where frame 0 lies in bytes_
  std::uint64_t frameCount_;      // whole frames of data
  std::uint32_t bytesPerFrame_;   // source stride
  std::uint16_t channels_;
  std::uint32_t sampleBytes_;     // bytes of one source sample
  std::uint32_t streamSampleBytes_;  // bytes of one sample as the stream takes it
  int holdFactor_;                // each source frame is put this many times (very low rates)
  double streamFramesPerDeviceByte_;
  bool loop_;
  std::unique_ptr<SDL_AudioStream, StreamDeleter> stream_;

  std::uint64_t position_ = 0;    // next source frame to read
  bool flushed_ = false;
  bool finished_ = false;
  std::vector<std::uint8_t> raw_;     // source frames as copied out of the image
  std::vector<std::uint8_t> packed_;  // the same frames as the stream takes them
};
