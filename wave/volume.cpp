#include <cmath>
#include <cstdint>
#include <span>

#include "wave/effects.h"
#include "wave/effects_with_plan.h"
#include "wave/prefetch.h"
#include "wave/split_edit.h"
#include "wave/volume_kernels.h"
#include "wave/wave_buffer.h"

namespace {

// b * percent / 100 rounded half to even, for a whole percent from 0 to 100, in 16-bit integers:
// the exact quotient q / 100 is a half only when the remainder is 50, and otherwise lies at least
// 0.01 from any half, so the double formula rounds it the same way. Without AVX-512's 64-byte
// lookup this beats a table: the compiler vectorises it, 16-bit lanes and all.
[[gnu::always_inline]] inline void ScaleByWholePercentLoop(std::span<std::uint8_t> bytes,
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

void ScaleByWholePercent(std::span<std::uint8_t> bytes, std::uint16_t percent) {
  ScaleByWholePercentLoop(bytes, percent);
}

__attribute__((target("avx2"))) void ScaleByWholePercentAvx2(std::span<std::uint8_t> bytes,
                                                             std::uint16_t percent) {
  ScaleByWholePercentLoop(bytes, percent);
}

}  // namespace

void ChangeVolumeWithPlan(SharedBytes& image, float percent, const EffectPlan& plan) {
  const double p = percent;
  const std::size_t begin = FirstSampleIndex, end = image.size();
  if (plan.level != VectorLevel::Avx512 && p >= 0.0 && p <= 100.0 && p == std::floor(p)) {
    const auto whole = static_cast<std::uint16_t>(p);
    const auto scale =
        plan.level == VectorLevel::Avx2 ? ScaleByWholePercentAvx2 : ScaleByWholePercent;
    EditSplit(image, begin, end, plan.splitAt,
              [whole, scale](std::size_t, std::span<std::uint8_t> part) {
                WithPrefetch(
                    part, [whole, scale](std::span<std::uint8_t> lines) { scale(lines, whole); });
              });
    return;
  }
  // The double formula for each of the 256 byte values, then a lookup: exact for any percent.
  ByteTable table;
  for (int b = 0; b < 256; ++b) table[b] = ToByte(static_cast<double>(b) * p / 100.0);
  EditSplit(image, begin, end, plan.splitAt,
            [&table, level = plan.level](std::size_t, std::span<std::uint8_t> part) {
              MapBytes(part, table, level);
            });
}

void ChangeVolume(const float& percent) {
  SharedBytes& image = *WaveBuffer;
  ChangeVolumeWithPlan(image, percent, DefaultPlan(FirstSampleIndex, image.size()));
}
