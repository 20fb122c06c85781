#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "playback/voice.h"

// The few milliseconds that a replaced sound (by a stop, a restart or another sound) goes on for
// under what follows it, its level falling in a straight line to zero, so that the change is not
// heard as the click of a hard cut. They are rendered from the replaced voice at once, so the
// voice, and the image it reads, can be freed right away. Float devices only: the program's own.
//
// Used under the voice's lock, by the sound thread and by the caller that replaces the voice.
class FadeOut {
 public:
  // On a device just opened: fades of `frames` frames (0: none) of `channels` float samples.
  // Allocates.
  void Prepare(std::size_t frames, std::size_t channels);

  // Takes the next frames of `replaced`, which no longer plays, as the fade, in place of any fade
  // still going on. Allocates nothing.
  void Begin(Voice& replaced);

  // Adds the fade's next frames to `out`, the device's float frames as bytes. Allocates nothing.
  void MixInto(std::span<std::uint8_t> out);

  // Whether the fade has been mixed in whole (or there is none).
  bool done() const { return next_ >= frames_; }

 private:
  std::size_t channels_ = 1;
  std::vector<float> tail_;  // the replaced voice's next frames, at full level
  std::size_t frames_ = 0;   // of them in tail_
  std::size_t next_ = 0;     // the next one to mix in
};
