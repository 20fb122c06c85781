#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "tests/wave/reference_effects.h"
#include "tests/wave/wave_test_support.h"
#include "wave/effects.h"
#include "wave/noise_factor.h"
#include "wave/noise_generator.h"

namespace {

// AddNoise against the plain loop drawing from a copy of the same generator, over two calls in a
// row: the second call must carry on the sequence exactly where the first one stopped, also when
// that was inside a block of the interleaved streams (sizes that are no multiple of the block) or
// at the border of the 64 KiB chunks the edit is split into.
TEST(AddNoise, MatchesThePlainLoopOverTwoCallsInARow) {
  std::mt19937 random(5);
  for (const std::size_t size :
       {std::size_t{46}, std::size_t{45 + 7}, std::size_t{45 + 16 * 40 + 3}, Chunk - 1, Chunk + 1,
        3 * Chunk + 1000}) {
    NoiseGenerator reference = CurrentNoiseGenerator();
    Bytes expected = RandomBytes(size, random);
    SetWaveBuffer(expected);
    AddNoise();
    ReferenceNoise(expected, reference);
    ASSERT_EQ(WaveBytes(), expected) << size << " bytes, first call";
    AddNoise();
    ReferenceNoise(expected, reference);
    ASSERT_EQ(WaveBytes(), expected) << size << " bytes, second call";
    EXPECT_EQ(CurrentNoiseGenerator(), reference) << "one number per sample byte";
  }
}

// Numbers and bytes chosen by search (random buffers almost never meet them): products that are
// exactly a half, with both neighbours occurring, so that rounding a half up or away from zero
// shows; and products within a few units of the last place of a half, where a fused multiply-add in
// 0.2 + r * 0.8 rounds the other way. One block, so that the vector loop computes them.
TEST(ApplyNoise, RoundsHalvesToEvenAndFusesNothing) {
  struct Case {
    std::uint32_t bits;  // the number is bits * 2^-24
    std::uint8_t byte, scaled;
  };
  const Case cases[NoiseGenerator::Streams] = {
      {65536, 32, 6},       {65536, 96, 20},     {393216, 16, 4},    {524288, 20, 4},
      {524288, 220, 50},    {131072, 80, 16},    {1114112, 160, 41}, {1441792, 240, 65},
      {6553600, 120, 61},   {6553600, 200, 102}, {6422528, 80, 41},  {0, 255, 51},
      {16777215, 255, 255}, {16777215, 1, 1},    {8388608, 0, 0},    {8388608, 255, 153}};
  std::array<std::uint32_t, NoiseGenerator::Streams> bits;
  Bytes bytes, expected, reference;
  for (std::size_t k = 0; k < NoiseGenerator::Streams; ++k) {
    bits[k] = cases[k].bits;
    bytes.push_back(cases[k].byte);
    expected.push_back(cases[k].scaled);
    const double factor =
        0.2 + static_cast<double>(static_cast<float>(cases[k].bits) * 0x1p-24f) * 0.8;
    reference.push_back(ToByte(cases[k].byte * factor));
  }
  ASSERT_EQ(reference, expected) << "the table itself";
  NoiseGenerator generator = NoiseGenerator::GivingFirst(bits);
  ApplyNoise(bytes, generator);
  EXPECT_EQ(bytes, expected);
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
    const NoiseGenerator generator = CurrentNoiseGenerator();
    AddNoise();
    EXPECT_EQ(WaveBytes(), before) << size;
    EXPECT_EQ(CurrentNoiseGenerator(), generator) << size;
  }
  const Bytes before = RandomBytes(3000, random);
  SetWaveBuffer(before);
  AddNoise();
  const Bytes after = WaveBytes();
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + FirstSampleIndex, after.begin()));
}

// The numbers lie in [0, 1) and spread evenly: 64 bins of 2^16 numbers each get within 2 % of their
// share (5 standard deviations of a bin's count); the number read one block
// later is not tied to this one (a stream that repeated would fill the diagonal).
TEST(NoiseGenerator, GivesNumbersSpreadEvenlyOverTheUnitInterval) {
  NoiseGenerator generator;
  constexpr int Bins = 64;
  constexpr int Draws = Bins << 16;
  std::array<int, Bins> counts{};
  std::array<int, Bins> sameBinAsBlockBefore{};
  std::array<int, NoiseGenerator::Streams> previousBins{};
  for (int j = 0; j < Draws; ++j) {
    const float r = generator.Next();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    const int bin = static_cast<int>(r * Bins);
    ++counts[bin];
    int& previous = previousBins[j % NoiseGenerator::Streams];
    if (previous == bin) ++sameBinAsBlockBefore[bin];
    previous = bin;
  }
  for (int bin = 0; bin < Bins; ++bin) {
    EXPECT_NEAR(counts[bin], Draws / Bins, Draws / Bins / 50) << "bin " << bin;
    EXPECT_LT(sameBinAsBlockBefore[bin], Draws / Bins / 32) << "bin " << bin;
  }
}

}  // namespace
