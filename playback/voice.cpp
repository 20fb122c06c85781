#include "playback/voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// SDL's stream holds back a fixed number of source frames for its resampler (512 when it resamples
// upward), so at a few Hz it would buffer minutes of sound and hundreds of MiB of output before the
// first frame. Below this rate each source frame is repeated a whole number of times instead, which
// keeps the rate exact: a frame at rate r held k times is the same length as k frames at k * r.
constexpr std::uint32_t MinStreamRate = 1000;
// Above this SDL's stream needs an unreasonable amount of memory for its resampler.
constexpr std::uint32_t MaxSourceRate = 2'000'000;
// Frames put into the stream at a time: small enough to stay in cache, large enough to keep the
// number of calls per device buffer low.
constexpr std::size_t ChunkFrames = 1024;
constexpr std::size_t MinFeedFrames = 64;

struct StreamInput {
  SDL_AudioFormat format;
  std::uint32_t sampleBytes;        // in the image
  std::uint32_t streamSampleBytes;  // as the stream takes it
};

// SDL has no 24-bit format: those samples are widened to 32 bits here.
StreamInput InputFor(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::UnsignedPcm8: return {AUDIO_U8, 1, 1};
    case SampleEncoding::SignedPcm16: return {AUDIO_S16LSB, 2, 2};
    case SampleEncoding::SignedPcm24: return {AUDIO_S32LSB, 3, 4};
    case SampleEncoding::SignedPcm32: return {AUDIO_S32LSB, 4, 4};
    case SampleEncoding::Float32: return {AUDIO_F32LSB, 4, 4};
  }
  return {AUDIO_U8, 1, 1};
}

}  // namespace

std::unique_ptr<Voice> Voice::Create(const SoundImage& image, const WaveLayout& layout, bool loop,
                                     const DeviceFormat& device) {
  const StreamInput input = InputFor(layout.encoding);
  if (layout.channels == 0 || layout.sampleRate == 0 || layout.sampleRate > MaxSourceRate) return nullptr;
  if (layout.bytesPerFrame < std::uint64_t{layout.channels} * input.sampleBytes) return nullptr;
  // The reader keeps the data inside the view; checked again because a bad frame here would be a
  // read outside the image on the sound thread.
  const std::uint64_t frames = layout.dataBytes / layout.bytesPerFrame;
  const std::uint64_t size = image.bytes ? image.bytes->size() : 0;
  if (frames == 0 || image.first > size || layout.dataOffset > size - image.first ||
      frames > (size - image.first - layout.dataOffset) / layout.bytesPerFrame) {
    return nullptr;
  }

  const int hold = layout.sampleRate < MinStreamRate
                       ? static_cast<int>((MinStreamRate + layout.sampleRate - 1) / layout.sampleRate)
                       : 1;
  const int streamRate = static_cast<int>(layout.sampleRate) * hold;
  SDL_AudioStream* stream = SDL_NewAudioStream(input.format, layout.channels, streamRate,
                                               device.format, device.channels, device.rate);
  if (stream == nullptr) return nullptr;
  return std::make_unique<Voice>(Key(), image, layout, loop, device, hold, stream);
}

Voice::Voice(Key, const SoundImage& image, const WaveLayout& layout, bool loop, const DeviceFormat& device,
             int holdFactor, SDL_AudioStream* stream)
    : bytes_(image.bytes),
      dataStart_(image.first + layout.dataOffset),
      frameCount_(layout.dataBytes / layout.bytesPerFrame),
      bytesPerFrame_(layout.bytesPerFrame),
      channels_(layout.channels),
      sampleBytes_(InputFor(layout.encoding).sampleBytes),
      streamSampleBytes_(InputFor(layout.encoding).streamSampleBytes),
      holdFactor_(holdFactor),
      loop_(loop),
      stream_(stream) {
  const double deviceFrameBytes = SDL_AUDIO_BITSIZE(device.format) / 8.0 * device.channels;
  streamFramesPerDeviceByte_ =
      static_cast<double>(layout.sampleRate) * holdFactor_ / device.rate / deviceFrameBytes;
  raw_.resize(std::max<std::size_t>(1, ChunkFrames / holdFactor_) * bytesPerFrame_);
  packed_.resize(ChunkFrames * channels_ * streamSampleBytes_);
}

Voice::~Voice() = default;

std::size_t Voice::Render(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size() && !finished_) {
    const int got = SDL_AudioStreamGet(stream_.get(), out.data() + filled,
                                       static_cast<int>(out.size() - filled));
    if (got < 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled == out.size()) break;
    if (!flushed_ && Feed(out.size() - filled)) continue;
    if (!flushed_ && position_ == frameCount_ && !loop_) {
      // A one-shot sound has been read to its end: let the stream give out what it still holds.
      SDL_AudioStreamFlush(stream_.get());
      flushed_ = true;
      continue;
    }
    if (flushed_) finished_ = true;
    break;  // a failure in the stream: what is missing is the caller's to count
  }
  return filled;
}

bool Voice::Feed(std::size_t outBytes) {
  if (position_ == frameCount_) {
    if (!loop_) return false;
    position_ = 0;
  }
  const double wanted = std::ceil(static_cast<double>(outBytes) * streamFramesPerDeviceByte_);
  const std::size_t streamFrames =
      std::clamp(static_cast<std::size_t>(wanted), MinFeedFrames, ChunkFrames);
  const std::size_t sourceFrames = std::clamp<std::size_t>(
      streamFrames / static_cast<std::size_t>(holdFactor_), 1, raw_.size() / bytesPerFrame_);

  // Copy whole frames out of the image, wrapping from its last frame to its first when looping.
  std::size_t read = 0;
  while (read < sourceFrames) {
    if (position_ == frameCount_) {
      if (!loop_) break;
      position_ = 0;
    }
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(sourceFrames - read, frameCount_ - position_));
    bytes_->CopyOut(dataStart_ + position_ * bytesPerFrame_,
                    std::span(raw_).subspan(read * bytesPerFrame_, take * bytesPerFrame_));
    read += take;
    position_ += take;
  }

  const std::size_t packedFrameBytes = std::size_t{channels_} * streamSampleBytes_;
  const bool asIs = holdFactor_ == 1 && sampleBytes_ == streamSampleBytes_ && bytesPerFrame_ == packedFrameBytes;
  const std::uint8_t* data = raw_.data();
  std::size_t bytes = read * bytesPerFrame_;
  if (!asIs) {
    std::uint8_t* to = packed_.data();
    for (std::size_t frame = 0; frame < read; ++frame) {
      const std::uint8_t* from = raw_.data() + frame * bytesPerFrame_;
      for (int copy = 0; copy < holdFactor_; ++copy) {
        for (std::size_t channel = 0; channel < channels_; ++channel) {
          const std::uint8_t* sample = from + channel * sampleBytes_;
          if (sampleBytes_ == 3) {  // little-endian 24 bits become the top 3 bytes of 32
            to[0] = 0;
            std::memcpy(to + 1, sample, 3);
          } else {
            std::memcpy(to, sample, sampleBytes_);
          }
          to += streamSampleBytes_;
        }
      }
    }
    data = packed_.data();
    bytes = read * static_cast<std::size_t>(holdFactor_) * packedFrameBytes;
  }
  return SDL_AudioStreamPut(stream_.get(), data, static_cast<int>(bytes)) == 0;
}
