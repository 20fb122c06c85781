#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "wave/effects.h"
#include "wave/noise_factor.h"
#include "wave/noise_generator.h"
#include "wave/vector_clones.h"
#include "wave/wave_buffer.h"

namespace {

// The one generator of the run. Module-level like WaveBuffer because the sequence must carry on
// from one AddNoise to the next; only the window thread, which alone calls the effects, touches it.
NoiseGenerator Generator;

// The loop over a batch whose numbers are drawn already: bytes and numbers apart, so it vectorises.
inline void ScaleBatch(std::uint8_t* __restrict bytes, const std::uint32_t* __restrict bits,
                       std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) bytes[k] = ApplyNoiseFactor(bytes[k], bits[k]);
}

}  // namespace

WAVELOOP_VECTOR_CLONES void ApplyNoise(std::span<std::uint8_t> bytes, NoiseGenerator& generator) {
  constexpr std::size_t Block = NoiseGenerator::Streams;
  std::size_t i = 0;
  // A call that stopped inside a block finishes that block one number at a time.
  for (; i < bytes.size() && !generator.AtBlockStart(); ++i)
    bytes[i] = ApplyNoiseFactor(bytes[i], generator.NextBits());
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
  for (; i < bytes.size(); ++i) bytes[i] = ApplyNoiseFactor(bytes[i], generator.NextBits());
}

NoiseGenerator CurrentNoiseGenerator() { return Generator; }

void AddNoise() {
  SharedBytes& image = *WaveBuffer;
  image.EditRange(FirstSampleIndex, image.size(),
                  [](std::size_t, std::span<std::uint8_t> part) { ApplyNoise(part, Generator); });
}
