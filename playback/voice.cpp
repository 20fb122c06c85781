#include "playback/voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Frames made at a time by each stage: small enough to stay in cache, large enough to keep the
// calls per device buffer few.
constexpr std::size_t ChunkFrames = 1024;

std::size_t FrameBytes(SDL_AudioFormat format, int channels) {
  return SDL_AUDIO_BITSIZE(format) / 8u * static_cast<std::size_t>(channels);
}

}  // namespace

std::unique_ptr<Voice> Voice::Create(const SoundImage& image, const WaveLayout& layout, bool loop,
                                     const DeviceFormat& device) {
  // The reader gives only whole frames inside the image; checked again because a bad layout here
  // would be a read outside memory on the sound thread.
  if (layout.channels == 0 ||
      layout.bytesPerFrame < std::uint64_t{layout.channels} * SampleBytes(layout.encoding)) {
    return nullptr;
  }
  const std::uint64_t frames = layout.dataBytes / layout.bytesPerFrame;
  const std::uint64_t size = image.bytes ? image.bytes->size() : 0;
  if (frames == 0 || image.first > size || layout.dataOffset > size - image.first ||
      frames > (size - image.first - layout.dataOffset) / layout.bytesPerFrame) {
    return nullptr;
  }
  if (!CanEncode(device.format)) return nullptr;
  const auto deviceChannels = static_cast<std::size_t>(device.channels);
  std::unique_ptr<ChannelMap> channels =
      ChannelMap::Create(layout.channels, deviceChannels, ChunkFrames);
  if (!channels) return nullptr;
  // speexdsp changes the rate: it keeps its exact position from one chunk to the next, where SDL
  // 2.26's own converter loses part of a frame per chunk when the ratio is not whole.
  std::unique_ptr<RateConverter> converter;
  if (layout.sampleRate != static_cast<std::uint32_t>(device.rate)) {
    converter = RateConverter::Create(device.channels, layout.sampleRate,
                                      static_cast<std::uint32_t>(device.rate));
    if (!converter) return nullptr;
  }
  return std::make_unique<Voice>(Key(), image, layout, loop, device, std::move(channels),
                                 std::move(converter));
}

Voice::Voice(Key, const SoundImage& image, const WaveLayout& layout, bool loop,
             const DeviceFormat& device, std::unique_ptr<ChannelMap> channels,
             std::unique_ptr<RateConverter> converter)
    : image_(image),
      layout_(layout),
      device_(device),
      deviceChannels_(static_cast<std::size_t>(device.channels)),
      frameBytes_(FrameBytes(device.format, device.channels)),
      source_(image, layout, loop),
      channels_(std::move(channels)),
      converter_(std::move(converter)) {
  // Everything the sound thread needs is made here: it allocates nothing.
  decoded_.resize(ChunkFrames * layout.channels);
  converted_.resize(ChunkFrames * deviceChannels_);
  if (converter_) {
    tailFrames_ = converter_->HeldBackFrames();
    zeros_.assign(ChunkFrames * deviceChannels_, 0.0f);
    if (loop) PrimeWithLoopEnd();
  }
}

void Voice::PrimeWithLoopEnd() {
  // The source wraps as often as it must for a loop shorter than the history, which ends with the
  // loop's last frame.
  const std::size_t history = converter_->HistoryFrames();
  source_.Seek((source_.frames() - history % source_.frames()) % source_.frames());
  for (std::size_t left = history; left > 0;) {
    const std::span<const float> frames = Pull(std::min(left, ChunkFrames));
    if (frames.empty()) break;  // never expected: the history stays partly silent
    converter_->Prime(frames);
    left -= frames.size() / deviceChannels_;
  }
  source_.Seek(0);
}

std::size_t Voice::Render(std::span<std::uint8_t> out) {
  const std::size_t wanted = out.size() / frameBytes_;
  std::size_t done = 0;
  while (done < wanted && !finished()) {
    const std::span<const float> frames = Next(std::min(wanted - done, ChunkFrames));
    if (frames.empty()) break;
    const std::size_t count = frames.size() / deviceChannels_;
    EncodeSamples(frames, device_.format, out.data() + done * frameBytes_);
    done += count;
  }
  return done * frameBytes_;
}

std::span<const float> Voice::Pull(std::size_t frames) {
  const std::size_t read = source_.Read(std::span(decoded_).first(frames * source_.channels()));
  if (read < frames && !source_.loops())
    ending_ = converter_ ? Ending::SourceDry : Ending::Finished;
  if (read == 0) return {};
  return channels_->Map(decoded_, read);
}

std::span<const float> Voice::Next(std::size_t frames) {
  if (!converter_) return ending_ == Ending::Playing ? Pull(frames) : std::span<const float>{};
  return NextConverted(frames);
}

std::span<const float> Voice::NextConverted(std::size_t frames) {
  std::size_t written = 0;
  while (written < frames) {
    if (pending_.empty()) {
      // About as many image frames as the device frames still wanted take.
      const auto wanted = static_cast<std::size_t>(
          std::ceil(static_cast<double>(frames - written) * layout_.sampleRate / device_.rate));
      const std::size_t ask = std::clamp<std::size_t>(wanted, 1, ChunkFrames);
      if (ending_ == Ending::Playing) {
        pending_ = Pull(ask);
      } else if (ending_ == Ending::SourceDry && tailFrames_ > 0) {
        const std::size_t zeros = std::min(ask, tailFrames_);
        tailFrames_ -= zeros;
        pending_ = std::span(zeros_).first(zeros * deviceChannels_);
      }
      if (pending_.empty()) {
        if (ending_ == Ending::SourceDry) ending_ = Ending::Finished;
        break;
      }
    }
    const RateConverter::Progress progress = converter_->Convert(
        pending_, std::span(converted_)
                      .subspan(written * deviceChannels_, (frames - written) * deviceChannels_));
    pending_ = pending_.subspan(progress.framesRead * deviceChannels_);
    written += progress.framesWritten;
    if (progress.framesRead == 0 && progress.framesWritten == 0) break;  // never expected
  }
  return std::span(converted_).first(written * deviceChannels_);
}
