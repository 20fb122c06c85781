/*
 * Keeps a replaced voice's next frames, rendered once into tail_ by Begin, and lets the sound
 * thread add them under later buffers at a falling gain. next_ carries the position from one
 * callback to the next, and Prepare must size tail_ before Begin can render anything.
 */
#include "playback/fade_out.h"

#include <algorithm>

void FadeOut::Prepare(std::size_t frames, std::size_t channels) {
  channels_ = channels;
  tail_.assign(frames * channels, 0.0f);
  frames_ = next_ = 0;
}

void FadeOut::Begin(Voice& replaced) {
  if (tail_.empty()) return;
  const std::size_t bytes = replaced.Render(
      {reinterpret_cast<std::uint8_t*>(tail_.data()), tail_.size() * sizeof(float)});
  // Fewer frames than tail_ holds when the voice ends early; only those are mixed in.
  frames_ = bytes / (channels_ * sizeof(float));
  next_ = 0;
}

void FadeOut::MixInto(std::span<std::uint8_t> bytes) {
  if (next_ >= frames_) return;
  const std::span<float> out(reinterpret_cast<float*>(bytes.data()), bytes.size() / sizeof(float));
  const std::size_t frames = std::min(out.size() / channels_, frames_ - next_);
  const std::size_t length = tail_.size() / channels_;  // the whole fade, in frames
  for (std::size_t frame = 0; frame < frames; ++frame, ++next_) {
    // From just under full level down towards zero at the fade's end.
    const float gain = static_cast<float>(length - next_) / static_cast<float>(length + 1);
    for (std::size_t channel = 0; channel < channels_; ++channel)
      out[frame * channels_ + channel] += gain * tail_[next_ * channels_ + channel];
  }
}
