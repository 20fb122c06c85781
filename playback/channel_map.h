#pragma once

#include <SDL_audio.h>

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

// The second stage of a voice: float frames of the image's channels become float frames of the
// device's. SDL maps up to 8 channels by its own rules (mono to both sides, surround layouts mixed
// down); more than 8 have no known positions, so they are first averaged into one, which keeps a
// sound common to every channel at its level. The same channels pass through untouched.
class ChannelMap {
  struct Key {
    explicit Key() = default;
  };

 public:
  // nullptr when SDL cannot map `from` channels to `to`. `maxFrames` bounds each Map call.
  static std::unique_ptr<ChannelMap> Create(std::size_t from, std::size_t to,
                                            std::size_t maxFrames);

  // The `frames` frames of `in` on the device's channels. Valid until the next call; allocates
  // nothing.
  std::span<const float> Map(std::span<const float> in, std::size_t frames);

  // Only through Create, which alone can make a Key.
  ChannelMap(Key, std::size_t from, std::size_t to, bool averaged, const SDL_AudioCVT& convert,
             std::size_t maxFrames);

 private:
  std::size_t from_;
  std::size_t to_;
  bool averaged_;         // more channels than SDL maps: first averaged into one
  SDL_AudioCVT convert_;  // the rest, from one or from_ channels to to_
  std::vector<float> work_;
};
