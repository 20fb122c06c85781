#include "playback/channel_map.h"

#include <algorithm>

namespace {

// SDL 2.26 maps at most this many channels.
constexpr std::size_t SdlMaxChannels = 8;
// Any rate: SDL needs one to build its converter, and it is the same on both sides.
constexpr int AnyRate = 48000;

}  // namespace

std::unique_ptr<ChannelMap> ChannelMap::Create(std::size_t from, std::size_t to,
                                               std::size_t maxFrames) {
  const bool averaged = from > SdlMaxChannels;
  SDL_AudioCVT convert{};
  if (SDL_BuildAudioCVT(&convert, AUDIO_F32SYS, static_cast<Uint8>(averaged ? 1 : from), AnyRate,
                        AUDIO_F32SYS, static_cast<Uint8>(to), AnyRate) < 0) {
    return nullptr;
  }
  return std::make_unique<ChannelMap>(Key(), from, to, averaged, convert, maxFrames);
}

ChannelMap::ChannelMap(Key, std::size_t from, std::size_t to, bool averaged,
                       const SDL_AudioCVT& convert, std::size_t maxFrames)
    : from_(from), to_(to), averaged_(averaged), convert_(convert) {
  // SDL converts in place, in a buffer len_mult times the input's size.
  const std::size_t inputChannels = averaged ? 1 : from;
  work_.resize(maxFrames * std::max(inputChannels * std::max(1, convert.len_mult), to));
}

std::span<const float> ChannelMap::Map(std::span<const float> in, std::size_t frames) {
  if (!averaged_ && convert_.needed == 0) return in.first(frames * from_);
  std::size_t channels = from_;
  if (averaged_) {
    for (std::size_t frame = 0; frame < frames; ++frame) {
      const std::span<const float> one = in.subspan(frame * from_, from_);
      float sum = 0;
      for (const float sample : one) sum += sample;
      work_[frame] = sum / static_cast<float>(from_);
    }
    channels = 1;
  } else {
    std::copy_n(in.begin(), frames * from_, work_.begin());
  }
  if (convert_.needed != 0) {
    convert_.buf = reinterpret_cast<Uint8*>(work_.data());
    convert_.len = static_cast<int>(frames * channels * sizeof(float));
    if (SDL_ConvertAudio(&convert_) != 0) return {};
  }
  return std::span(work_).first(frames * to_);
}
