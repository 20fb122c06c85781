#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "wave/shared_bytes.h"

// Flags of the sound call.
inline constexpr std::uint32_t SND_ASYNC = 0x0001;   // return at once, play in the background
inline constexpr std::uint32_t SND_MEMORY = 0x0004;  // the image is a RIFF/WAVE file in memory
inline constexpr std::uint32_t SND_LOOP = 0x0008;    // repeat from the start until the next call

// A bounded view of an in-memory wave image: the bytes of `bytes` from index `first` to its end.
// Holding it keeps the bytes alive. An empty one (no bytes) is no image: the call only ends the
// sound.
struct SoundImage {
  std::shared_ptr<const SharedBytes> bytes;
  std::size_t first = 0;
};

// Ends the sound in progress, then, if the image is a playable RIFF/WAVE image, plays it in the
// background (looping with SND_LOOP) at the sample rate its header holds now. The sample bytes are
// read from the image as they play, so later edits are heard. Returns at once; nonzero when a
// sound was started. hmod is unused (always 0).
int PlaySoundA(const SoundImage& image, int hmod, std::uint32_t flags);
