#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "tests/wave/reference_effects.h"
#include "tests/wave/wave_test_support.h"
#include "wave/effects.h"
#include "wave/helper_thread.h"

namespace {

// An image whose samples hold every byte value, after a header of distinct values.
Bytes EveryByteValue() {
  Bytes bytes(FirstSampleIndex + 256);
  std::iota(bytes.begin(), bytes.begin() + FirstSampleIndex, std::uint8_t{100});
  std::iota(bytes.begin() + FirstSampleIndex, bytes.end(), std::uint8_t{0});
  return bytes;
}

std::uint8_t SampleAfterVolume(std::uint8_t value, float percent) {
  Bytes bytes(FirstSampleIndex + 1, 0);
  bytes.back() = value;
  SetWaveBuffer(bytes);
  ChangeVolume(percent);
  return WaveBuffer->bytes().back();
}

struct VolumeCase {
  float percent;
  std::uint8_t before, after;
};

TEST(ChangeVolume, GivesTheRoundedScaledValue) {
  const VolumeCase cases[] = {
      {50, 1, 0},
      {50, 3, 2},
      {50, 5, 2},
      {50, 7, 4},
      {50, 100, 50},
      {50, 254, 127},
      {50, 255, 128},
      {20, 255, 51},
      {100, 255, 255},
      {100, 77, 77},
      {99, 255, 252},
      {0, 200, 0},
      {12.5f, 4, 0},
      {12.5f, 12, 2},
      {12.5f, 20, 2},
      {37.5f, 4, 2},
      // Products within a millionth of a half, found by search: multiplying in single precision
      // first rounds each of these the other way.
      {0x1.a44a34p+5f, 138, 73},
      {0x1.4f7bdep+4f, 217, 45},
      {0x1.4374fp+6f, 81, 65},
      {0x1.3f158p+6f, 131, 105},
      {0x1.cdd174p+4f, 220, 63},
  };
  for (const VolumeCase& c : cases) {
    EXPECT_EQ(SampleAfterVolume(c.before, c.percent), c.after)
        << c.percent << "% of " << int{c.before};
  }
}

TEST(ChangeVolume, CompoundsOverTheCurrentBytes) {
  Bytes bytes(FirstSampleIndex + 1, 0);
  bytes.back() = 200;
  SetWaveBuffer(bytes);
  ChangeVolume(50);
  ChangeVolume(50);
  EXPECT_EQ(WaveBuffer->bytes().back(), 50);
}

TEST(ChangeVolume, MatchesThePlainLoopForEveryWholePercentAndByte) {
  for (int percent = 1; percent <= 100; ++percent) {
    Bytes expected = EveryByteValue();
    SetWaveBuffer(expected);
    ChangeVolume(static_cast<float>(percent));
    ReferenceVolume(expected, static_cast<float>(percent));
    ASSERT_EQ(WaveBytes(), expected) << percent << "%";
  }
}

TEST(ChangeVolume, MatchesThePlainLoopForFractionalPercents) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> percent(0.0f, 100.0f);
  for (int round = 0; round < 3000; ++round) {
    const float p = percent(random);
    Bytes expected = EveryByteValue();
    SetWaveBuffer(expected);
    ChangeVolume(p);
    ReferenceVolume(expected, p);
    ASSERT_EQ(WaveBytes(), expected) << p << "%";
  }
}

// Random images whose ends fall around the 64 KiB chunks the edit is split into, and one large
// enough to be shared with the helper thread; the percent stepping down as a Volume bar does, each
// call scaling what the last one left.
TEST(ChangeVolume, MatchesThePlainLoopAcrossChunksAndRepeatedCalls) {
  std::mt19937 random(11);
  for (const std::size_t size :
       {Chunk - 1, Chunk, Chunk + 1, 3 * Chunk + 45, SmallestSplitWork + 45 + 5}) {
    Bytes expected = RandomBytes(size, random);
    SetWaveBuffer(expected);
    for (const float p : {99.0f, 98.0f, 97.0f, 73.25f, 50.0f}) {
      ChangeVolume(p);
      ReferenceVolume(expected, p);
    }
    ASSERT_EQ(WaveBytes(), expected) << size << " bytes";
  }
}

TEST(ChangeVolume, LeavesHeaderAndShortImagesAlone) {
  std::mt19937 random(3);
  for (const std::size_t size : {0, 1, 44, 45, 46, 5000}) {
    const Bytes before = RandomBytes(size, random);
    SetWaveBuffer(before);
    ChangeVolume(20);
    const Bytes after = WaveBytes();
    ASSERT_EQ(after.size(), size);
    const std::size_t header = std::min(size, FirstSampleIndex);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + header, after.begin())) << size;
    if (size <= FirstSampleIndex) {
      EXPECT_EQ(after, before) << size;
    }
  }
}

}  // namespace
