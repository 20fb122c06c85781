#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "playback/wave_layout.h"

// Reads `image` from a heap block of exactly its size, so that AddressSanitizer builds catch any
// read past its end.
inline std::optional<WaveLayout> ReadExactly(std::span<const std::uint8_t> image) {
  auto block = std::make_unique_for_overwrite<std::uint8_t[]>(image.size());
  std::ranges::copy(image, block.get());
  return ReadWaveLayout({block.get(), image.size()});
}
