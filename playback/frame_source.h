#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "playback/sample_codec.h"
#include "playback/sound_call.h"
#include "playback/wave_layout.h"

// The first stage of a voice: reads the image's frames in order, as they are at the moment they are
// read (so an edit is heard as the loop reaches it), and decodes them to float samples of the
// image's own channels. A looping source goes on from its last frame to its first; a one-shot
// source gives fewer frames than asked at its end, and none after.
class FrameSource {
 public:
  // `image` and `layout` must describe whole frames inside the image (Voice::Create checks).
  FrameSource(const SoundImage& image, const WaveLayout& layout, bool loop);

  std::size_t channels() const noexcept { return channels_; }
  std::uint64_t frames() const noexcept { return frameCount_; }
  bool loops() const noexcept { return loop_; }

  // Decodes up to out.size() / channels() frames into `out`; how many it decoded.
  std::size_t Read(std::span<float> out);
  // Where the next Read starts (below frames()).
  void Seek(std::uint64_t frame) noexcept { position_ = frame; }

 private:
  SharedBytesReader bytes_;  // the sound thread reads the image only through this
  std::uint64_t dataStart_;  // where frame 0 lies in bytes_
  std::uint64_t frameCount_;
  std::size_t bytesPerFrame_;
  std::size_t channels_;
  SampleEncoding encoding_;
  bool loop_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> raw_;  // one chunk of frames as copied out of the image
};
