#pragma once

#include <speex/speex_resampler.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// Changes the rate of interleaved float frames with speexdsp's resampler, which keeps its exact
// fractional position from one call to the next: fed in chunks of any size, the output has the
// exact pitch and no seams. (SDL 2.26's stream loses part of a frame per chunk when the ratio is
// not whole, which made every resampled loop slightly sharp and clicky.)
class RateConverter {
  struct Key {
    explicit Key() = default;
  };

 public:
  // nullptr when speexdsp refuses the rates or channels.
  static std::unique_ptr<RateConverter> Create(int channels, std::uint32_t inRate,
                                               std::uint32_t outRate);

  struct Progress {
    std::size_t framesRead;
    std::size_t framesWritten;
  };
  // Reads what it can of `in` and writes what it can into `out` (both whole frames). Allocates
  // nothing: safe on the sound thread.
  Progress Convert(std::span<const float> in, std::span<float> out);

  // Input frames still inside the filter after the last of the input: zeros fed after a sound's
  // end let its last frames out.
  std::size_t HeldBackFrames() const noexcept { return heldBackFrames_; }

  // Input frames the filter remembers from before the next frame: that many frames given to Prime
  // before the first Convert make the filter's history.
  std::size_t HistoryFrames() const noexcept { return 2 * heldBackFrames_ - 1; }
  // Before the first Convert: makes `frames` (oldest first; only the last HistoryFrames() count)
  // the input that came before the next frame, instead of silence. The first frame Convert gives
  // out is still the first frame it reads. May be called several times, to give the history in
  // parts. Allocates.
  void Prime(std::span<const float> frames);

  struct StateDeleter {
    void operator()(SpeexResamplerState* state) const noexcept { speex_resampler_destroy(state); }
  };
  using State = std::unique_ptr<SpeexResamplerState, StateDeleter>;

  // Only through Create, which alone can make a Key.
  RateConverter(Key, State state, int channels, std::size_t heldBackFrames)
      : state_(std::move(state)),
        channels_(static_cast<std::size_t>(channels)),
        heldBackFrames_(heldBackFrames) {}

 private:
  State state_;
  std::size_t channels_;
  std::size_t heldBackFrames_;
};
