#pragma once

#include <cstdint>
#include <span>

#include "wave/noise_generator.h"

// ToByte(byte * (0.2 + r * 0.8)) in double precision, for the noise number r = bits * 2^-24.
// r * 0.8 equals bits * (0.8 * 2^-24) exactly (scaling by a power of two rounds nowhere), which
// saves converting through float. __builtin_irint rounds in the current mode, half to even by
// default, and in a loop becomes one vector conversion on any x86-64.
inline std::uint8_t ApplyNoiseFactor(std::uint8_t byte, std::uint32_t bits) {
  const double factor =
      0.2 + static_cast<double>(static_cast<std::int32_t>(bits)) * (0.8 * 0x1p-24);
  return static_cast<std::uint8_t>(__builtin_irint(static_cast<double>(byte) * factor));
}

// AddNoise's work on any bytes: each byte gets ApplyNoiseFactor with the generator's next number.
void ApplyNoise(std::span<std::uint8_t> bytes, NoiseGenerator& generator);
