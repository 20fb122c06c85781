#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "playback/rate_converter.h"
#include "playback/sound_call.h"
#include "playback/wave_layout.h"

// What the open device takes: its rate, sample format and channels.
struct DeviceFormat {
  int rate = 0;
  SDL_AudioFormat format = 0;
  int channels = 0;
  bool operator==(const DeviceFormat&) const = default;
};

// One image being played: reads its frames live from the shared bytes, as they are when read, and
// turns them into device frames. An SDL audio stream converts the sample format and channels, at
// the image's own rate on both sides (images of more channels than it takes are mixed down to one
// first); when the device's rate differs, a RateConverter changes the rate of the stream's float
// frames, and SDL then gives them the device's sample format. A looping voice's converter starts
// with the loop's end as its history, so the loop's start sounds as it does on every later wrap.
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
  Voice(Key, const SoundImage& image, const WaveLayout& layout, bool loop,
        const DeviceFormat& device, SDL_AudioStream* stream,
        std::unique_ptr<RateConverter> converter);
  ~Voice();
  Voice(const Voice&) = delete;
  Voice& operator=(const Voice&) = delete;

  // The same sound from its start, made for another device format (a device that opened at another
  // rate than planned); nullptr when it cannot be played there.
  std::unique_ptr<Voice> For(const DeviceFormat& device) const {
    return Create(image_, layout_, loop_, device);
  }
  const DeviceFormat& device() const noexcept { return device_; }

  // Sound thread: writes the next device frames into out and returns how many bytes it wrote. Fewer
  // than out.size() once a one-shot sound has ended (then finished() is true), or on a failure.
  std::size_t Render(std::span<std::uint8_t> out);
  bool finished() const noexcept { return finished_; }

 private:
  struct StreamDeleter {
    void operator()(SDL_AudioStream* stream) const noexcept { SDL_FreeAudioStream(stream); }
  };

  // Fills `out` with the stream's frames, feeding it from the image as needed. Fewer bytes once a
  // one-shot sound has been given out to its end (then drained_ is true), or on a failure.
  std::size_t ReadStream(std::span<std::uint8_t> out);
  // Puts about `streamFrames` more frames into the stream. false when a one-shot sound has no
  // frames left or the stream refused them.
  bool Feed(std::size_t streamFrames);
  // Images of more channels than the stream takes: the `frames` packed frames, as float, averaged
  // into mono_. Gives the bytes to put into the stream.
  std::span<const std::uint8_t> MixDown(std::span<const std::uint8_t> packed, std::size_t frames);
  // Looping only, before the first Render: gives the converter the loop's last frames as history.
  void PrimeWithLoopEnd();

  // Render when the device's rate differs from the stream's.
  std::size_t RenderResampled(std::span<std::uint8_t> out);
  // Gives the rate converter new input for about `deviceFrames` more device frames: the stream's
  // frames, then, after a one-shot sound's end, the zeros that let its last frames out. false
  // when there is none (then finished_ is set at the sound's end).
  bool Refill(std::size_t deviceFrames);

  SoundImage image_;  // what the voice was made from, to make it again for another device
  WaveLayout layout_;
  DeviceFormat device_;
  SharedBytesReader bytes_;      // the sound thread reads the image only through this
  std::uint64_t dataStart_;      // where frame 0 lies in bytes_
  std::uint64_t frameCount_;     // whole frames of data
  std::uint32_t bytesPerFrame_;  // source stride
  std::uint16_t channels_;
  std::uint32_t sampleBytes_;        // bytes of one source sample
  std::uint32_t streamSampleBytes_;  // bytes of one sample as the stream takes it
  std::size_t minFeedFrames_;        // at least this many frames are read ahead into the stream
  bool loop_;
  std::unique_ptr<SDL_AudioStream, StreamDeleter> stream_;
  std::size_t frameBytes_;  // one frame as the stream gives it and the device takes it
  std::size_t deviceChannels_;
  double streamFramesPerDeviceFrame_;
  std::unique_ptr<RateConverter> converter_;  // null when the stream runs at the device's rate

  std::uint64_t position_ = 0;  // next source frame to read
  bool flushed_ = false;
  bool drained_ = false;  // the stream has given out all of a one-shot sound
  bool finished_ = false;
  std::vector<std::uint8_t> raw_;     // source frames as copied out of the image
  std::vector<std::uint8_t> packed_;  // the same frames as the stream takes them

  // Mixing down only (mixDown_): the packed samples as float, then their mean per frame.
  bool mixDown_ = false;
  SDL_AudioCVT toFloat_{};     // the image's samples, taken as one channel, to float
  std::vector<float> floats_;  // room for toFloat_ to convert in place
  std::vector<float> mono_;

  // Resampling only: the stream's float frames not yet converted, and the converter's output.
  std::vector<float> streamed_;
  std::size_t pendingFrom_ = 0;  // first unconverted frame in streamed_
  std::size_t pendingFrames_ = 0;
  std::size_t tailFrames_ = 0;  // zeros to feed after a one-shot sound's end
  std::vector<float> converted_;
};
