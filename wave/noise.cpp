#include <algorithm>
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

// ToByte(byte * (0.2 + r * 0.8)) in double precision for r = bits * 2^-24. r * 0.8 equals
// bits * (0.8 * 2^-24) exactly (scaling by a power of two rounds nowhere), which saves converting
// through float. __builtin_irint rounds in the current mode, half to even by default, and becomes
// one vector conversion on any x86-64.
inline std::uint8_t Scaled(std::uint8_t byte, std::uint32_t bits) {
  const double factor = 0.2 + static_cast<double>(static_cast<std::int32_t>(bits)) * (0.8 * 0x1p-24);
  return static_cast<std::uint8_t>(__builtin_irint(static_cast<double>(byte) * factor));
}

// The loop over a batch whose numbers are drawn already: bytes and numbers apart, so it vectorises.
inline void ScaleBatch(std::uint8_t* __restrict bytes, const std::uint32_t* __restrict bits, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) bytes[k] = Scaled(bytes[k], bits[k]);
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void ScaleByNoise(
    std::span<std::uint8_t> bytes, NoiseGenerator& generator) {
  constexpr std::size_t Block = NoiseGenerator::Streams;
  std::size_t i = 0;
  // A call that stopped inside a block finishes that block one number at a time.
  for (; i < bytes.size() && !generator.AtBlockStart(); ++i) bytes[i] = Scaled(bytes[i], generator.NextBits());
  // Whole blocks, drawn a batch at a time (the batch stays in the first-level cache).
  std::array<std::uint32_t, 16 * Block> bits;
  while (bytes.size() - i >= Block) {
    const std::size_t count = std::min(bits.size(), (bytes.size() - i) / Block * Block);
    for (std::size_t k = 0; k < count; k += Block) {
      generator.NextBlockBits(std::span<std::uint32_t, Block>(bits.data() + k, Block));
    }
    ScaleBatch(bytes.data() + i, bits.data(), count);
    i += count;
  }
  for (; i < bytes.size(); ++i) bytes[i] = Scaled(bytes[i], generator.NextBits());
}

}  // namespace

NoiseGenerator CurrentNoiseGenerator() { return Generator; }

void AddNoise() {
  SharedBytes& image = *WaveBuffer;
  image.EditRange(FirstSampleIndex, image.size(), [](std::size_t, std::span<std::uint8_t> part) {
    ScaleByNoise(part, Generator);
  });
}
