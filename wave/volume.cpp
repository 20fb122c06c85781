#include <cmath>
#include <cstdint>
#include <span>

#include "wave/effects.h"
#include "wave/vector_clones.h"
#include "wave/wave_buffer.h"

namespace {

// b * percent / 100 rounded half to even, for a whole percent from 0 to 100, in 16-bit integers:
// the exact quotient q / 100 is a half only when the remainder is 50, and otherwise lies at least
// 0.01 from any half, so the double formula rounds it the same way. Vectorises.
WAVELOOP_VECTOR_CLONES void ScaleByWholePercent(std::span<std::uint8_t> bytes,
                                                std::uint16_t percent) {
  for (std::uint8_t& b : bytes) {
    const std::uint16_t q = static_cast<std::uint16_t>(b * percent);
    const std::uint16_t quotient = q / 100;
    const std::uint16_t remainder = q - quotient * 100;
    // Up when the remainder is above 50, or exactly 50 with an odd quotient. All in 16 bits, so
    // that a vector holds as many lanes as it can.
    const std::uint16_t tieBreak = remainder + (quotient & 1);
    b = static_cast<std::uint8_t>(quotient + (tieBreak > 50));
  }
}

void ScaleByTable(std::span<std::uint8_t> bytes, const std::uint8_t (&table)[256]) {
  for (std::uint8_t& b : bytes) b = table[b];
}

}  // namespace

void ChangeVolume(const float& percent) {
  const double p = percent;
  SharedBytes& image = *WaveBuffer;
  if (p >= 0.0 && p <= 100.0 && p == std::floor(p)) {
    const auto whole = static_cast<std::uint16_t>(p);
    image.EditRange(
        FirstSampleIndex, image.size(),
        [whole](std::size_t, std::span<std::uint8_t> part) { ScaleByWholePercent(part, whole); });
    return;
  }
  // Any other percent: the double formula for each of the 256 byte values, then a lookup.
  std::uint8_t table[256];
  for (int b = 0; b < 256; ++b) table[b] = ToByte(static_cast<double>(b) * p / 100.0);
  image.EditRange(
      FirstSampleIndex, image.size(),
      [&table](std::size_t, std::span<std::uint8_t> part) { ScaleByTable(part, table); });
}
