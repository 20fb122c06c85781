// Every kernel this processor runs (plain, AVX2, AVX-512) and every way of splitting the bytes
// between the two threads must give exactly the bytes of the plain double-precision loops.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/wave/reference_effects.h"
#include "tests/wave/wave_test_support.h"
#include "wave/effects_with_plan.h"
#include "wave/helper_thread.h"
#include "wave/noise_kernels.h"
#include "wave/noise_sequence.h"

namespace {

constexpr std::size_t ImageSize = 3 * Chunk + 45 + 77;  // ends neither on a chunk nor a vector

// All on one thread, then splits next to the first sample byte, at odd places inside a chunk and a
// vector, on a chunk border, and next to the end.
const std::size_t Splits[] = {ImageSize, FirstSampleIndex + 1, 1000,         Chunk,
                              Chunk + 7, 2 * Chunk + 33,       ImageSize - 1};

std::string Describe(VectorLevel level, std::size_t split) {
  return std::string(VectorLevelName(level)) + ", split at " + std::to_string(split);
}

// Large edits are shared between the two threads at a chunk border near the middle, so that each
// takes whole chunks and about half the work; small ones stay on the calling thread.
TEST(EffectPlans, DefaultPlanSplitsLargeEditsAtAChunkBorderNearTheMiddle) {
  struct Case {
    std::size_t end, splitAt;
  };
  const Case cases[] = {
      {45 + SmallestSplitWork - 1, 45 + SmallestSplitWork - 1},
      {45 + SmallestSplitWork, SmallestSplitWork / 2},
      {std::size_t{256} << 20, std::size_t{128} << 20},
      {(std::size_t{256} << 20) + 3 * Chunk / 2, (std::size_t{128} << 20) + Chunk}};
  for (const Case& c : cases) {
    const EffectPlan plan = DefaultPlan(FirstSampleIndex, c.end);
    EXPECT_EQ(plan.splitAt, c.splitAt) << c.end;
    EXPECT_EQ(plan.level, BestVectorLevel());
  }
}

TEST(EffectPlans, ChangeVolumeMatchesThePlainLoopOnEveryKernelAndSplit) {
  std::mt19937 random(21);
  const Bytes original = RandomBytes(ImageSize, random);
  // Whole percents take their own plain kernel; the others, and every percent on the vector
  // kernels, a table. 0x1.a44a34p+5 has a product within a millionth of a half.
  const float percents[] = {50.0f, 93.3f, 0.0f, 100.0f, 12.5f, 99.99f, 0x1.a44a34p+5f, 1.0f};
  for (const VectorLevel level : UsableVectorLevels()) {
    for (const std::size_t split : Splits) {
      for (const float percent : percents) {
        Bytes expected = original;
        SetWaveBuffer(expected);
        ChangeVolumeWithPlan(*WaveBuffer, percent, EffectPlan{level, split});
        ReferenceVolume(expected, percent);
        ASSERT_EQ(WaveBytes(), expected) << Describe(level, split) << ", " << percent << "%";
      }
    }
  }
}

TEST(EffectPlans, AddNoiseMatchesThePlainLoopOnEveryKernelSplitAndStartingNumber) {
  std::mt19937 random(23);
  const Bytes original = RandomBytes(ImageSize, random);
  // Even and odd starts (a vector kernel starts on an even number), and one past 2^32.
  const std::uint64_t starts[] = {0, 1, 6, (std::uint64_t{1} << 32) + 3};
  for (const VectorLevel level : UsableVectorLevels()) {
    for (const std::size_t split : Splits) {
      for (const std::uint64_t start : starts) {
        Bytes expected = original;
        SetWaveBuffer(expected);
        std::uint64_t next = start, reference = start;
        AddNoiseWithPlan(*WaveBuffer, next, EffectPlan{level, split});
        ReferenceNoise(expected, reference);
        ASSERT_EQ(WaveBytes(), expected) << Describe(level, split) << ", from number " << start;
        ASSERT_EQ(next, reference) << Describe(level, split);
      }
    }
  }
}

// The helper starts mixing the echo where every chain's bounds have met, and the calling thread
// mixes what it left. Sounds where they meet within a few periods (random bytes), late and unevenly
// (a constant odd level, whose two fixed points keep them apart, with sparse random bytes), and
// never (the constant level alone, which leaves everything to the calling thread). Splits just past
// the first mixed byte (whose sources are bytes the pass leaves as they were), inside chunks, with
// one period or less left, and none.
TEST(EffectPlans, AddEchoMatchesThePlainLoopOnEverySplitAndSound) {
  std::mt19937 random(31);
  const Bytes noise = RandomBytes(ImageSize, random);
  Bytes sparse(ImageSize, 77), level(ImageSize, 77);
  for (std::size_t i = 0; i < ImageSize; i += 1 + random() % 12) sparse[i] = noise[i];
  const std::pair<const char*, const Bytes&> sounds[] = {
      {"random", noise}, {"sparse", sparse}, {"level", level}};
  const std::size_t splits[] = {ImageSize,
                                1546,
                                3100,
                                Chunk + 7,
                                2 * Chunk + 33,
                                ImageSize - 40 * EchoDelay - 3,
                                ImageSize - EchoDelay,
                                ImageSize - 1};
  for (const auto& [name, original] : sounds) {
    for (const std::size_t split : splits) {
      Bytes expected = original;
      SetWaveBuffer(expected);
      AddEchoWithPlan(*WaveBuffer, EffectPlan{BestVectorLevel(), split});
      ReferenceEcho(expected);
      ASSERT_EQ(WaveBytes(), expected) << name << ", split at " << split;
    }
  }
}

// The byte whose product with the number's factor lies nearest a half, and how near: random bytes
// almost never meet such products, where rounding a half the wrong way, or a multiply-add fused
// into one rounding, changes the result.
struct Halfway {
  std::uint8_t byte = 0;
  double distance = 1.0;
};

Halfway NearestHalf(std::uint64_t number) {
  const double factor = 0.2 + static_cast<double>(noise_sequence::NumberAt(number)) * 0.8;
  Halfway best;
  for (int b = 0; b < 256; ++b) {
    const double product = b * factor;
    const double distance = std::abs(product - std::floor(product) - 0.5);
    if (distance < best.distance) best = {static_cast<std::uint8_t>(b), distance};
  }
  return best;
}

// Where the number allows one, a byte whose product is exactly a half or within a few units of the
// last place of one; numbers whose last 8 bits are zero give exact halves most often.
TEST(EffectPlans, AddNoiseRoundsHalvesToEvenAndFusesNothingOnEveryKernel) {
  constexpr std::uint64_t First = 0;
  constexpr std::size_t Size = std::size_t{1} << 22;
  std::mt19937 random(29);
  Bytes original = RandomBytes(Size, random);
  int exactHalves = 0, nearHalves = 0;
  for (std::size_t k = 0; k < Size; ++k) {
    if (noise_sequence::BitsAt(First + k) % 256 != 0) continue;
    const Halfway halfway = NearestHalf(First + k);
    if (halfway.distance > 1e-12) continue;
    original[k] = halfway.byte;
    ++(halfway.distance == 0 ? exactHalves : nearHalves);
  }
  ASSERT_GT(exactHalves, 40) << "the fixture must hold exact halves";
  ASSERT_GT(nearHalves, 2) << "and products just beside a half";
  for (const VectorLevel level : UsableVectorLevels()) {
    Bytes bytes = original;
    ApplyNoise(bytes, First, level);
    Bytes expected = original;
    expected.insert(expected.begin(), FirstSampleIndex, 0);  // the reference starts at sample 45
    std::uint64_t next = First;
    ReferenceNoise(expected, next);
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin() + FirstSampleIndex))
        << VectorLevelName(level);
  }
}

}  // namespace
