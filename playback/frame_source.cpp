/*
 * Turns image bytes into float frames a chunk at a time: Read copies at most ChunkFrames frames
 * into raw_, decodes them into `out` and advances position_, which a looping source sets back to 0
 * at the data's end.
 */
#include "playback/frame_source.h"

#include <algorithm>

namespace {

// Frames copied out of the image at a time: small enough to stay in cache.
constexpr std::size_t ChunkFrames = 1024;

}  // namespace

FrameSource::FrameSource(const SoundImage& image, const WaveLayout& layout, bool loop)
    : bytes_(image.bytes),
      dataStart_(image.first + layout.dataOffset),
      frameCount_(layout.dataBytes / layout.bytesPerFrame),
      bytesPerFrame_(layout.bytesPerFrame),
      channels_(layout.channels),
      encoding_(layout.encoding),
      loop_(loop),
      raw_(ChunkFrames * layout.bytesPerFrame) {}

std::size_t FrameSource::Read(std::span<float> out) {
  const std::size_t wanted = out.size() / channels_;
  std::size_t read = 0;
  while (read < wanted) {
    if (position_ == frameCount_) {
      if (!loop_) break;
      position_ = 0;
    }
    // Bounded by ChunkFrames so that raw_, sized once in the constructor, is always big enough.
    // For example, 3000 frames asked with 500 left before a loop's end are taken as 500, then
    // 1024, 1024 and 452.
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>({wanted - read, frameCount_ - position_, ChunkFrames}));
    const std::span<std::uint8_t> raw = std::span(raw_).first(take * bytesPerFrame_);
    bytes_.CopyOut(dataStart_ + position_ * bytesPerFrame_, raw);
    DecodeSamples(encoding_, raw, bytesPerFrame_, channels_, take,
                  out.subspan(read * channels_, take * channels_));
    read += take;
    position_ += take;
  }
  return read;
}
