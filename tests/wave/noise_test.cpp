#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "tests/wave/reference_effects.h"
#include "tests/wave/wave_test_support.h"
#include "wave/effects.h"
#include "wave/effects_with_plan.h"
#include "wave/helper_thread.h"
#include "wave/noise_sequence.h"

namespace {

// AddNoise against the plain loop drawing the same numbers, over two calls in a row: the second
// call must carry on the sequence exactly where the first one stopped, also after an odd number of
// bytes (inside one 64-bit output of the generator), at the border of the 64 KiB chunks the edit
// is split into, or in an image large enough to be shared with the helper thread.
TEST(AddNoise, MatchesThePlainLoopOverTwoCallsInARow) {
  std::mt19937 random(5);
  for (const std::size_t size :
       {std::size_t{46}, std::size_t{45 + 7}, std::size_t{45 + 16 * 40 + 3}, Chunk - 1, Chunk + 1,
        3 * Chunk + 1000, SmallestSplitWork + 45 + 3}) {
    std::uint64_t reference = NextNoiseNumber();
    Bytes expected = RandomBytes(size, random);
    SetWaveBuffer(expected);
    AddNoise();
    ReferenceNoise(expected, reference);
    ASSERT_EQ(WaveBytes(), expected) << size << " bytes, first call";
    AddNoise();
    ReferenceNoise(expected, reference);
    ASSERT_EQ(WaveBytes(), expected) << size << " bytes, second call";
    EXPECT_EQ(NextNoiseNumber(), reference) << "one number per sample byte";
  }
}

TEST(AddNoise, KeepsZeroAndLowersFullBytesByAtMostEightyPercent) {
  Bytes bytes(FirstSampleIndex + 20000, 255);
  for (std::size_t i = FirstSampleIndex; i < bytes.size(); i += 2) bytes[i] = 0;
  SetWaveBuffer(bytes);
  AddNoise();
  const Bytes after = WaveBytes();
  int lowered = 0;
  for (std::size_t i = FirstSampleIndex; i < after.size(); ++i) {
    if (bytes[i] == 0) {
      ASSERT_EQ(after[i], 0) << i;
    } else {
      ASSERT_GE(after[i], 51) << i;
      lowered += after[i] < 255;
    }
  }
  EXPECT_GT(lowered, 9000);  // nearly every factor is below 254.5 / 255
}

TEST(AddNoise, LeavesHeaderAndShortImagesAloneAndDrawsNothingForThem) {
  std::mt19937 random(9);
  for (const std::size_t size : {0, 1, 44, 45}) {
    const Bytes before = RandomBytes(size, random);
    SetWaveBuffer(before);
    const std::uint64_t next = NextNoiseNumber();
    AddNoise();
    EXPECT_EQ(WaveBytes(), before) << size;
    EXPECT_EQ(NextNoiseNumber(), next) << size;
  }
  const Bytes before = RandomBytes(3000, random);
  SetWaveBuffer(before);
  AddNoise();
  const Bytes after = WaveBytes();
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + FirstSampleIndex, after.begin()));
}

// The numbers lie in [0, 1) and spread evenly: 64 bins of 2^16 numbers each get within 2 % of their
// share (5 standard deviations of a bin's count). Neighbours are not tied to each other: the two
// halves of one generator output (numbers 2w and 2w + 1) nor one output and the next (2w and
// 2w + 2) fall into the same bin more often than chance allows.
TEST(NoiseSequence, GivesNumbersSpreadEvenlyOverTheUnitIntervalWithoutTiesBetweenNeighbours) {
  constexpr int Bins = 64;
  constexpr int Draws = Bins << 16;
  constexpr std::uint64_t First = 1000;
  std::array<int, Bins> counts{};
  int sameAsNext = 0, sameAsSecondNext = 0;
  const auto binOf = [](std::uint64_t n) {
    return static_cast<int>(noise_sequence::NumberAt(n) * Bins);
  };
  for (std::uint64_t n = First; n < First + Draws; ++n) {
    const float r = noise_sequence::NumberAt(n);
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    ++counts[binOf(n)];
    sameAsNext += binOf(n) == binOf(n + 1);
    sameAsSecondNext += binOf(n) == binOf(n + 2);
  }
  for (int bin = 0; bin < Bins; ++bin) {
    EXPECT_NEAR(counts[bin], Draws / Bins, Draws / Bins / 50) << "bin " << bin;
  }
  // Chance gives Draws / Bins = 65536 on average, with a standard deviation of about 250.
  EXPECT_NEAR(sameAsNext, Draws / Bins, 1500);
  EXPECT_NEAR(sameAsSecondNext, Draws / Bins, 1500);
}

}  // namespace
