#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "wave/shared_bytes.h"

// Byte positions in the image of a canonical RIFF/WAVE file (44-byte header, samples from 44 on).
// The header itself is never parsed here: these positions are used whatever the file holds.
inline constexpr std::size_t RateByteIndex = 25;     // bits 8 to 15 of the sample rate
inline constexpr std::size_t FirstSampleIndex = 45;  // first byte the effects rewrite
inline constexpr std::size_t EchoDelay = 1500;  // distance between the two bytes of an echo mix

// The complete image of the file loaded last: empty before the first load and after a failed one.
// Never null. Only the working thread (whichever thread carries out the user's current action, one
// at a time, off the window's thread) replaces or edits it; a sound that plays it holds its own
// reference, so replacing it never frees bytes that are still being played.
extern std::shared_ptr<SharedBytes> WaveBuffer;

// Stores a computed value into a byte: rounds to the nearest integer, a half to the even
// neighbour (the default floating-point rounding mode). Values outside 0..255 saturate.
inline std::uint8_t ToByte(double x) {
  const double rounded = std::nearbyint(x);
  if (!(rounded > 0.0)) return 0;  // also NaN
  if (rounded >= 255.0) return 255;
  return static_cast<std::uint8_t>(rounded);
}
