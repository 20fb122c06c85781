#include "playback/voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The rate converter reads a few dozen frames ahead of what it gives out (40 at quality 5), so at
// a few Hz an edit of the buffer would be heard only seconds later and a one-shot sound would end
// with seconds of its filter's tail. Below this rate each source frame is repeated a whole number
// of times instead, which keeps the rate exact: a frame at rate r held k times is the same length
// as k frames at k * r.
constexpr std::uint32_t MinStreamRate = 1000;
// Above this the rate converter would cost more than a few percent of a core.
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

std::size_t FrameBytes(SDL_AudioFormat format, int channels) {
  return SDL_AUDIO_BITSIZE(format) / 8u * static_cast<std::size_t>(channels);
}

// SDL takes and gives float frames as bytes.
std::span<std::uint8_t> BytesOf(std::span<float> samples) {
  return {reinterpret_cast<std::uint8_t*>(samples.data()), samples.size_bytes()};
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

  // SDL's stream resamples only where its rates differ: here they never do, because it loses part
  // of a frame per chunk when the ratio is not whole. The rate converter does that part.
  Resampling resampling;
  SDL_AudioFormat streamOutput = device.format;
  if (streamRate != device.rate) {
    resampling.converter = RateConverter::Create(device.channels, static_cast<std::uint32_t>(streamRate),
                                                 static_cast<std::uint32_t>(device.rate));
    if (!resampling.converter) return nullptr;
    streamOutput = AUDIO_F32SYS;
    if (SDL_BuildAudioCVT(&resampling.toDevice, AUDIO_F32SYS, static_cast<Uint8>(device.channels),
                          device.rate, device.format, static_cast<Uint8>(device.channels), device.rate) < 0) {
      return nullptr;
    }
  }
  SDL_AudioStream* stream = SDL_NewAudioStream(input.format, static_cast<Uint8>(layout.channels), streamRate,
                                               streamOutput, static_cast<Uint8>(device.channels), streamRate);
  if (stream == nullptr) return nullptr;
  return std::make_unique<Voice>(Key(), image, layout, loop, device, hold, stream, std::move(resampling));
}

Voice::Voice(Key, const SoundImage& image, const WaveLayout& layout, bool loop, const DeviceFormat& device,
             int holdFactor, SDL_AudioStream* stream, Resampling resampling)
    : bytes_(image.bytes),
      dataStart_(image.first + layout.dataOffset),
      frameCount_(layout.dataBytes / layout.bytesPerFrame),
      bytesPerFrame_(layout.bytesPerFrame),
      channels_(layout.channels),
      sampleBytes_(InputFor(layout.encoding).sampleBytes),
      streamSampleBytes_(InputFor(layout.encoding).streamSampleBytes),
      holdFactor_(holdFactor),
      loop_(loop),
      stream_(stream),
      streamFrameBytes_(FrameBytes(resampling.converter ? AUDIO_F32SYS : device.format, device.channels)),
      deviceFrameBytes_(FrameBytes(device.format, device.channels)),
      deviceChannels_(static_cast<std::size_t>(device.channels)),
      streamFramesPerDeviceFrame_(static_cast<double>(layout.sampleRate) * holdFactor / device.rate),
      resampling_(std::move(resampling)) {
  raw_.resize(std::max<std::size_t>(1, ChunkFrames / holdFactor_) * bytesPerFrame_);
  packed_.resize(ChunkFrames * channels_ * streamSampleBytes_);
  if (resampling_.converter) {
    // Everything the sound thread needs is made here: it allocates nothing.
    streamed_.resize(ChunkFrames * deviceChannels_);
    converted_.resize(ChunkFrames * deviceChannels_ * static_cast<std::size_t>(std::max(1, resampling_.toDevice.len_mult)));
    tailFrames_ = resampling_.converter->HeldBackFrames();
  }
}

Voice::~Voice() = default;

std::size_t Voice::Render(std::span<std::uint8_t> out) {
  if (resampling_.converter) return RenderResampled(out);
  const std::size_t filled = ReadStream(out);
  finished_ = drained_;
  return filled;
}

std::size_t Voice::ReadStream(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size() && !drained_) {
    const int got = SDL_AudioStreamGet(stream_.get(), out.data() + filled,
                                       static_cast<int>(out.size() - filled));
    if (got < 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled == out.size()) break;
    const std::size_t missingFrames = (out.size() - filled + streamFrameBytes_ - 1) / streamFrameBytes_;
    if (!flushed_ && Feed(missingFrames)) continue;
    if (!flushed_ && position_ == frameCount_ && !loop_) {
      // A one-shot sound has been read to its end: let the stream give out what it still holds.
      SDL_AudioStreamFlush(stream_.get());
      flushed_ = true;
      continue;
    }
    if (flushed_) drained_ = true;
    break;  // a failure in the stream: what is missing is the caller's to count
  }
  return filled;
}

bool Voice::Feed(std::size_t streamFrames) {
  if (position_ == frameCount_) {
    if (!loop_) return false;
    position_ = 0;
  }
  const std::size_t sourceFrames =
      std::clamp<std::size_t>(std::clamp(streamFrames, MinFeedFrames, ChunkFrames) / static_cast<std::size_t>(holdFactor_),
                              1, raw_.size() / bytesPerFrame_);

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

std::size_t Voice::RenderResampled(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (out.size() - filled >= deviceFrameBytes_ && !finished_) {
    const std::size_t wanted = (out.size() - filled) / deviceFrameBytes_;
    if (pendingFrames_ == 0 && !Refill(wanted)) break;
    const std::size_t room = std::min(wanted, converted_.size() / deviceChannels_);
    const RateConverter::Progress progress = resampling_.converter->Convert(
        std::span(streamed_).subspan(pendingFrom_ * deviceChannels_, pendingFrames_ * deviceChannels_),
        std::span(converted_).first(room * deviceChannels_));
    pendingFrom_ += progress.framesRead;
    pendingFrames_ -= progress.framesRead;
    filled += DeliverConverted(progress.framesWritten, out.subspan(filled));
    if (progress.framesRead == 0 && progress.framesWritten == 0) break;  // never expected: no endless loop
  }
  return filled;
}

bool Voice::Refill(std::size_t deviceFrames) {
  const auto wanted = static_cast<std::size_t>(std::ceil(static_cast<double>(deviceFrames) * streamFramesPerDeviceFrame_));
  const std::size_t frames = std::clamp(wanted, MinFeedFrames, streamed_.size() / deviceChannels_);
  pendingFrom_ = 0;
  pendingFrames_ = 0;
  if (!drained_) {
    const std::span<std::uint8_t> into = BytesOf(std::span(streamed_).first(frames * deviceChannels_));
    pendingFrames_ = ReadStream(into) / streamFrameBytes_;
    if (pendingFrames_ > 0) return true;
    if (!drained_) return false;  // a failure in the stream
  }
  // A one-shot sound has been read to its end: zeros push its last frames out of the filter.
  pendingFrames_ = std::min(frames, tailFrames_);
  tailFrames_ -= pendingFrames_;
  std::fill_n(streamed_.begin(), pendingFrames_ * deviceChannels_, 0.0f);
  if (pendingFrames_ == 0) finished_ = true;
  return pendingFrames_ > 0;
}

std::size_t Voice::DeliverConverted(std::size_t frames, std::span<std::uint8_t> out) {
  const std::span<std::uint8_t> floats = BytesOf(std::span(converted_).first(frames * deviceChannels_));
  if (resampling_.toDevice.needed == 0) {
    std::memcpy(out.data(), floats.data(), floats.size());
    return floats.size();
  }
  SDL_AudioCVT& cvt = resampling_.toDevice;
  cvt.buf = floats.data();
  cvt.len = static_cast<int>(floats.size());
  if (SDL_ConvertAudio(&cvt) != 0) return 0;
  std::memcpy(out.data(), cvt.buf, static_cast<std::size_t>(cvt.len_cvt));
  return static_cast<std::size_t>(cvt.len_cvt);
}
