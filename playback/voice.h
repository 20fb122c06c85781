#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "playback/channel_map.h"
#include "playback/frame_source.h"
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

// One image being played, as a short chain of stages, each pulling from the one before:
//   FrameSource   the image's frames, read live and decoded to float (the loop wraps here)
//   ChannelMap    onto the device's channels
//   RateConverter to the device's rate (none when the image is at it: the frames pass untouched)
//   EncodeSamples into the device's sample format.
// A one-shot sound ends in one state: once the source runs dry, the converter's held-back frames
// are let out, and then the voice has finished. A looping voice's converter starts with the loop's
// end as its history, so the loop's start sounds as it does on every later wrap.
//
// Made on the calling thread, then used only by the sound thread, which owns it while it plays.
class Voice {
  struct Key {
    explicit Key() = default;
  };

 public:
  // nullptr when the image cannot be played on this device.
  static std::unique_ptr<Voice> Create(const SoundImage& image, const WaveLayout& layout, bool loop,
                                       const DeviceFormat& device);

  // The same sound from its start, made for another device format (a device that opened at another
  // rate than planned); nullptr when it cannot be played there.
  std::unique_ptr<Voice> For(const DeviceFormat& device) const {
    return Create(image_, layout_, source_.loops(), device);
  }
  const DeviceFormat& device() const noexcept { return device_; }

  // Sound thread: writes the next device frames into out and returns how many bytes it wrote. Fewer
  // than out.size() once a one-shot sound has ended (then finished() is true), or on a failure.
  // Allocates nothing.
  std::size_t Render(std::span<std::uint8_t> out);
  bool finished() const noexcept { return ending_ == Ending::Finished; }

  // Only through Create, which alone can make a Key.
  Voice(Key, const SoundImage& image, const WaveLayout& layout, bool loop,
        const DeviceFormat& device, std::unique_ptr<ChannelMap> channels,
        std::unique_ptr<RateConverter> converter);

 private:
  enum class Ending {
    Playing,
    SourceDry,  // a one-shot sound's last frame has been read: what the converter holds follows
    Finished,
  };

  // Up to `frames` frames from the source, on the device's channels at the image's rate.
  std::span<const float> Pull(std::size_t frames);
  // Up to `frames` frames at the device's rate, in float: pulled as they are, or converted.
  std::span<const float> Next(std::size_t frames);
  std::span<const float> NextConverted(std::size_t frames);
  // Looping only, before the first Render: gives the converter the loop's last frames as history.
  void PrimeWithLoopEnd();

  SoundImage image_;  // what the voice was made from, to make it again for another device
  WaveLayout layout_;
  DeviceFormat device_;
  std::size_t deviceChannels_;
  std::size_t frameBytes_;  // one device frame

  FrameSource source_;
  std::unique_ptr<ChannelMap> channels_;
  std::unique_ptr<RateConverter> converter_;  // null at the device's rate
  Ending ending_ = Ending::Playing;

  std::vector<float> decoded_;      // the source's frames, on its own channels
  std::span<const float> pending_;  // device-channel frames not yet through the converter
  std::size_t tailFrames_ = 0;      // zeros that push a one-shot sound's last frames out
  std::vector<float> zeros_;
  std::vector<float> converted_;
};
