#pragma once

// The effects as plain loops over doubles, one byte at a time, straight from their formulas: the
// fast versions must give exactly these bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tests/wave/wave_test_support.h"
#include "wave/noise_sequence.h"
#include "wave/wave_buffer.h"

inline void ReferenceVolume(Bytes& bytes, float percent) {
  for (std::size_t i = FirstSampleIndex; i < bytes.size(); ++i) {
    double x = static_cast<double>(bytes[i]) * static_cast<double>(percent);
    x = x / 100.0;
    bytes[i] = ToByte(x);
  }
}

// Draws numbers nextNumber, nextNumber + 1, ... one per sample byte, and leaves nextNumber after
// the last one drawn.
inline void ReferenceNoise(Bytes& bytes, std::uint64_t& nextNumber) {
  for (std::size_t i = FirstSampleIndex; i < bytes.size(); ++i) {
    const float r = noise_sequence::NumberAt(nextNumber++);
    const double f = 0.2 + static_cast<double>(r) * 0.8;
    bytes[i] = ToByte(static_cast<double>(bytes[i]) * f);
  }
}

inline std::uint8_t ReferenceMix(std::uint8_t a, std::uint8_t b) {
  std::int16_t s = static_cast<std::int16_t>(a + b);
  if (s > 255) s = 255;
  return ToByte(static_cast<double>(s) / 2.0);
}

// .at() throughout: the reference itself must never step outside the buffer.
inline void ReferenceEcho(Bytes& bytes) {
  const std::ptrdiff_t upper = static_cast<std::ptrdiff_t>(bytes.size()) - 1;
  for (std::ptrdiff_t i = 45; i <= upper - 1500; ++i) {
    bytes.at(i + 1500) = ReferenceMix(bytes.at(i), bytes.at(i + 1500));
  }
  for (std::ptrdiff_t i = 45; i <= 1545 && i + 1500 <= upper; ++i) {
    bytes.at(i) = ReferenceMix(bytes.at(i), bytes.at(i + 1500));
  }
}
