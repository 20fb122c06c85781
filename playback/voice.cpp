#include "playback/voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Frames put into the stream at a time: small enough to stay in cache, large enough to keep the
// number of calls per device buffer low.
constexpr std::size_t ChunkFrames = 1024;
// Frames read ahead at least, to keep calls few; at most about 1 ms of sound, so that at low rates
// an edit of the image is not heard later than the rate converter's own look-ahead makes it.
constexpr std::size_t MinFeedFrames = 64;
// SDL 2.26's audio stream converts at most this many channels.
constexpr std::uint16_t StreamMaxChannels = 8;

struct StreamInput {
  SDL_AudioFormat format;
  std::uint32_t sampleBytes;        // in the image
  std::uint32_t streamSampleBytes;  // as the stream takes it
};

// SDL has no 24-bit format: those samples are widened to 32 bits here.
StreamInput InputFor(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::UnsignedPcm8:
      return {AUDIO_U8, 1, 1};
    case SampleEncoding::SignedPcm16:
      return {AUDIO_S16LSB, 2, 2};
    case SampleEncoding::SignedPcm24:
      return {AUDIO_S32LSB, 3, 4};
    case SampleEncoding::SignedPcm32:
      return {AUDIO_S32LSB, 4, 4};
    case SampleEncoding::Float32:
      return {AUDIO_F32LSB, 4, 4};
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
  // The reader gives only whole frames inside the image; checked again because a bad layout here
  // would be a read outside memory on the sound thread.
  if (layout.bytesPerFrame < std::uint64_t{layout.channels} * input.sampleBytes) return nullptr;
  const std::uint64_t frames = layout.dataBytes / layout.bytesPerFrame;
  const std::uint64_t size = image.bytes ? image.bytes->size() : 0;
  if (frames == 0 || image.first > size || layout.dataOffset > size - image.first ||
      frames > (size - image.first - layout.dataOffset) / layout.bytesPerFrame) {
    return nullptr;
  }
  const int rate = static_cast<int>(layout.sampleRate);

  // SDL's stream resamples only where its rates differ: here they never do, because it loses part
  // of a frame per chunk when the ratio is not whole, and has no filter worth the name below 1 kHz.
  // The rate converter does that part.
  // The converter works in float, as the program's device does: a device of another format plays
  // only images at its own rate, which the stream converts straight to it.
  std::unique_ptr<RateConverter> converter;
  if (rate != device.rate) {
    if (device.format != AUDIO_F32SYS) return nullptr;
    converter = RateConverter::Create(device.channels, layout.sampleRate,
                                      static_cast<std::uint32_t>(device.rate));
    if (!converter) return nullptr;
  }
  // More channels than the stream takes reach it already mixed down to one.
  const bool mixDown = layout.channels > StreamMaxChannels;
  SDL_AudioStream* stream = SDL_NewAudioStream(
      mixDown ? AUDIO_F32SYS : input.format, static_cast<Uint8>(mixDown ? 1 : layout.channels),
      rate, device.format, static_cast<Uint8>(device.channels), rate);
  if (stream == nullptr) return nullptr;
  return std::make_unique<Voice>(Key(), image, layout, loop, device, stream, std::move(converter));
}

Voice::Voice(Key, const SoundImage& image, const WaveLayout& layout, bool loop,
             const DeviceFormat& device, SDL_AudioStream* stream,
             std::unique_ptr<RateConverter> converter)
    : image_(image),
      layout_(layout),
      device_(device),
      bytes_(image.bytes),
      dataStart_(image.first + layout.dataOffset),
      frameCount_(layout.dataBytes / layout.bytesPerFrame),
      bytesPerFrame_(layout.bytesPerFrame),
      channels_(layout.channels),
      sampleBytes_(InputFor(layout.encoding).sampleBytes),
      streamSampleBytes_(InputFor(layout.encoding).streamSampleBytes),
      minFeedFrames_(std::clamp<std::size_t>(layout.sampleRate / 1000, 1, MinFeedFrames)),
      loop_(loop),
      stream_(stream),
      frameBytes_(FrameBytes(device.format, device.channels)),
      deviceChannels_(static_cast<std::size_t>(device.channels)),
      streamFramesPerDeviceFrame_(static_cast<double>(layout.sampleRate) / device.rate),
      converter_(std::move(converter)) {
  // Everything the sound thread needs is made here: it allocates nothing.
  raw_.resize(ChunkFrames * bytesPerFrame_);
  packed_.resize(ChunkFrames * channels_ * streamSampleBytes_);
  if (channels_ > StreamMaxChannels) {
    const SDL_AudioFormat format = InputFor(layout.encoding).format;
    const int rate = static_cast<int>(layout.sampleRate);
    mixDown_ = SDL_BuildAudioCVT(&toFloat_, format, 1, rate, AUDIO_F32SYS, 1, rate) >= 0;
    const std::size_t convertedBytes =
        packed_.size() * static_cast<std::size_t>(std::max(1, toFloat_.len_mult));
    floats_.resize((convertedBytes + sizeof(float) - 1) / sizeof(float));
    mono_.resize(ChunkFrames);
  }
  if (converter_) {
    streamed_.resize(ChunkFrames * deviceChannels_);
    converted_.resize(ChunkFrames * deviceChannels_);
    tailFrames_ = converter_->HeldBackFrames();
    if (loop_) PrimeWithLoopEnd();
  }
}

void Voice::PrimeWithLoopEnd() {
  // The history wraps as often as it must for a loop shorter than the filter, and ends with the
  // loop's last frame.
  std::size_t left = converter_->HistoryFrames();
  position_ = (frameCount_ - left % frameCount_) % frameCount_;
  while (left > 0) {
    const std::size_t frames = std::min(left, streamed_.size() / deviceChannels_);
    const std::size_t got =
        ReadStream(BytesOf(std::span(streamed_).first(frames * deviceChannels_))) / frameBytes_;
    if (got == 0) break;  // a failure in the stream: the history stays partly silent
    converter_->Prime(std::span(streamed_).first(got * deviceChannels_));
    left -= got;
  }
  // The stream may hold frames read past the history's end: playing starts at frame 0.
  SDL_AudioStreamClear(stream_.get());
  position_ = 0;
}

Voice::~Voice() = default;

std::size_t Voice::Render(std::span<std::uint8_t> out) {
  if (converter_) return RenderResampled(out);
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
    const std::size_t missingFrames = (out.size() - filled + frameBytes_ - 1) / frameBytes_;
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
  const std::size_t sourceFrames = std::clamp(streamFrames, minFeedFrames_, ChunkFrames);

  // Copy whole frames out of the image, wrapping from its last frame to its first when looping.
  std::size_t read = 0;
  while (read < sourceFrames) {
    if (position_ == frameCount_) {
      if (!loop_) break;
      position_ = 0;
    }
    const std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(sourceFrames - read, frameCount_ - position_));
    bytes_.CopyOut(dataStart_ + position_ * bytesPerFrame_,
                   std::span(raw_).subspan(read * bytesPerFrame_, take * bytesPerFrame_));
    read += take;
    position_ += take;
  }

  const std::size_t packedFrameBytes = std::size_t{channels_} * streamSampleBytes_;
  const bool asIs = sampleBytes_ == streamSampleBytes_ && bytesPerFrame_ == packedFrameBytes;
  std::span<const std::uint8_t> data = std::span(raw_).first(read * bytesPerFrame_);
  if (!asIs) {
    std::uint8_t* to = packed_.data();
    for (std::size_t frame = 0; frame < read; ++frame) {
      const std::uint8_t* from = raw_.data() + frame * bytesPerFrame_;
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
    data = std::span(packed_).first(read * packedFrameBytes);
  }
  if (channels_ > StreamMaxChannels) {
    if (!mixDown_) return false;
    data = MixDown(data, read);
    if (data.empty()) return false;
  }
  return SDL_AudioStreamPut(stream_.get(), data.data(), static_cast<int>(data.size())) == 0;
}

std::span<const std::uint8_t> Voice::MixDown(std::span<const std::uint8_t> packed,
                                             std::size_t frames) {
  std::memcpy(floats_.data(), packed.data(), packed.size());
  if (toFloat_.needed != 0) {
    toFloat_.buf = reinterpret_cast<std::uint8_t*>(floats_.data());
    toFloat_.len = static_cast<int>(packed.size());
    if (SDL_ConvertAudio(&toFloat_) != 0) return {};
  }
  // Written by hand: SDL mixes down at most 8 channels. No channel's position is known for sure
  // past 8, so every device channel gets the mean of all of them, which keeps a sound common to
  // every channel at its level.
  const std::span<const float> samples = std::span(floats_).first(frames * channels_);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    const std::span<const float> one = samples.subspan(frame * channels_, channels_);
    float sum = 0;
    for (const float sample : one) sum += sample;
    mono_[frame] = sum / static_cast<float>(channels_);
  }
  return {reinterpret_cast<const std::uint8_t*>(mono_.data()), frames * sizeof(float)};
}

std::size_t Voice::RenderResampled(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (out.size() - filled >= frameBytes_ && !finished_) {
    const std::size_t wanted = (out.size() - filled) / frameBytes_;
    if (pendingFrames_ == 0 && !Refill(wanted)) break;
    const std::size_t room = std::min(wanted, converted_.size() / deviceChannels_);
    const RateConverter::Progress progress =
        converter_->Convert(std::span(streamed_).subspan(pendingFrom_ * deviceChannels_,
                                                         pendingFrames_ * deviceChannels_),
                            std::span(converted_).first(room * deviceChannels_));
    pendingFrom_ += progress.framesRead;
    pendingFrames_ -= progress.framesRead;
    const std::span<std::uint8_t> converted =
        BytesOf(std::span(converted_).first(progress.framesWritten * deviceChannels_));
    std::memcpy(out.data() + filled, converted.data(), converted.size());
    filled += converted.size();
    if (progress.framesRead == 0 && progress.framesWritten == 0)
      break;  // never expected: no endless loop
  }
  return filled;
}

bool Voice::Refill(std::size_t deviceFrames) {
  const auto wanted = static_cast<std::size_t>(
      std::ceil(static_cast<double>(deviceFrames) * streamFramesPerDeviceFrame_));
  const std::size_t frames = std::clamp(wanted, minFeedFrames_, streamed_.size() / deviceChannels_);
  pendingFrom_ = 0;
  pendingFrames_ = 0;
  if (!drained_) {
    const std::span<std::uint8_t> into =
        BytesOf(std::span(streamed_).first(frames * deviceChannels_));
    pendingFrames_ = ReadStream(into) / frameBytes_;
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
