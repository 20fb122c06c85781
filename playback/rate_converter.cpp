#include "playback/rate_converter.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "playback/wave_layout.h"

namespace {

// speexdsp's filter grows with the ratio when it lowers a rate, and so does its cost: measured for
// 48 kHz stereo output, quality 5 costs at most 0.5 % of a core up to 192 kHz (2.4 % at odd rates
// such as 200001 Hz); above that quality 3, and above 500 kHz quality 1 (5 % at 2 MHz, 25 % at 5).
// Raising a rate, quality 5 leaves every image of a tone below 0.9 of the source's half rate more
// than 100 dB down at any source rate from 1 Hz up, for about 0.5 % of a core in stereo.
static_assert(kMaxSampleRate <= 1'000'000, "the qualities' cost was measured up to 1 MHz");
int QualityFor(std::uint32_t inRate) {
  if (inRate <= 200'000) return 5;
  if (inRate <= 500'000) return 3;
  return 1;
}

}  // namespace

std::unique_ptr<RateConverter> RateConverter::Create(int channels, std::uint32_t inRate,
                                                     std::uint32_t outRate) {
  int error = 0;
  State state(speex_resampler_init(static_cast<spx_uint32_t>(channels), inRate, outRate,
                                   QualityFor(inRate), &error));
  if (!state || error != RESAMPLER_ERR_SUCCESS) return nullptr;
  // The first output frame is the first input frame, not the filter's run-up of silence.
  speex_resampler_skip_zeros(state.get());
  const int latency = speex_resampler_get_input_latency(state.get());
  return std::make_unique<RateConverter>(Key(), std::move(state), channels,
                                         static_cast<std::size_t>(std::max(latency, 0)));
}

RateConverter::Progress RateConverter::Convert(std::span<const float> in, std::span<float> out) {
  constexpr std::size_t Most = std::numeric_limits<spx_uint32_t>::max();
  auto inFrames = static_cast<spx_uint32_t>(std::min(in.size() / channels_, Most));
  auto outFrames = static_cast<spx_uint32_t>(std::min(out.size() / channels_, Most));
  speex_resampler_process_interleaved_float(state_.get(), in.data(), &inFrames, out.data(),
                                            &outFrames);
  return {inFrames, outFrames};
}

// speexdsp has no call to set its history; this relies on how its process call works. After
// skip_zeros the filter waits for filter-length/2 frames before its first output; while it waits,
// every frame it is given only moves through its history. So history is fed in rounds of at most
// that many frames, each after a skip_zeros, and a last skip_zeros makes the next frame the first
// one given out. Each round needs room for one output frame: with none, nothing is read.
void RateConverter::Prime(std::span<const float> frames) {
  const std::size_t history = HistoryFrames();
  const std::size_t count = frames.size() / channels_;
  if (count > history) frames = frames.subspan((count - history) * channels_);
  std::vector<float> unused(channels_);
  while (!frames.empty()) {
    speex_resampler_skip_zeros(state_.get());
    const std::size_t round = std::min(frames.size(), heldBackFrames_ * channels_);
    const Progress progress = Convert(frames.first(round), unused);
    if (progress.framesRead == 0) break;  // never expected: no endless loop
    frames = frames.subspan(progress.framesRead * channels_);
  }
  speex_resampler_skip_zeros(state_.get());
}
