#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "wave/effects.h"
#include "wave/noise_generator.h"
#include "wave/wave_buffer.h"

namespace {

// The one generator of the run. Module-level like WaveBuffer because the sequence must carry on
// from one AddNoise to the next; only the window thread, which alone calls the effects, touches it.
NoiseGenerator Generator;

// ToByte(byte * (0.2 + r * 0.8)) in double precision, rounding half to even by adding and taking
// away 2^52: exact in the default rounding mode for values from 0 to 2^51, and it vectorises on
// any x86-64 (nearbyint needs SSE4.1).
inline std::uint8_t Scaled(std::uint8_t byte, float r) {
  const double factor = 0.2 + static_cast<double>(r) * 0.8;
  const double x = static_cast<double>(byte) * factor;
  return static_cast<std::uint8_t>(static_cast<int>((x + 0x1p52) - 0x1p52));
}

__attribute__((target_clones("avx2", "default"))) void ScaleByNoise(
    std::span<std::uint8_t> bytes, NoiseGenerator& generator) {
  std::size_t i = 0;
  // A call that stopped inside a block finishes that block one number at a time.
  for (; i < bytes.size() && !generator.AtBlockStart(); ++i) bytes[i] = Scaled(bytes[i], generator.Next());
  constexpr std::size_t Block = NoiseGenerator::Streams;
  std::array<float, Block> r;
  for (; bytes.size() - i >= Block; i += Block) {
    generator.NextBlock(r);
    for (std::size_t k = 0; k < Block; ++k) bytes[i + k] = Scaled(bytes[i + k], r[k]);
  }
  for (; i < bytes.size(); ++i) bytes[i] = Scaled(bytes[i], generator.Next());
}

}  // namespace

NoiseGenerator CurrentNoiseGenerator() { return Generator; }

void AddNoise() {
  SharedBytes& image = *WaveBuffer;
  image.EditRange(FirstSampleIndex, image.size(), [](std::size_t, std::span<std::uint8_t> part) {
    ScaleByNoise(part, Generator);
  });
}
