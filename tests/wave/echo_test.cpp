#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "tests/wave/reference_effects.h"
#include "tests/wave/wave_test_support.h"
#include "wave/echo_mix.h"
#include "wave/effects.h"

namespace {

TEST(EchoMix, ClampsTheSumBeforeHalvingAndRoundsHalvesToEven) {
  struct Case {
    std::uint8_t a, b, mix;
  };
  const Case cases[] = {{100, 100, 100}, {200, 100, 128}, {128, 128, 128}, {127, 128, 128},
                        {126, 128, 127}, {1, 2, 2},       {2, 3, 2},       {0, 0, 0},
                        {255, 255, 128}, {0, 1, 0},       {0, 255, 128},   {0, 254, 127}};
  for (const Case& c : cases) {
    EXPECT_EQ(ReferenceMix(c.a, c.b), c.mix) << int{c.a} << " and " << int{c.b};
    EXPECT_EQ(EchoMix(c.a, c.b), c.mix) << int{c.a} << " and " << int{c.b};
  }
}

TEST(EchoMix, MatchesTheDoubleFormulaForEveryPair) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const auto x = static_cast<std::uint8_t>(a), y = static_cast<std::uint8_t>(b);
      ASSERT_EQ(EchoMix(x, y), ReferenceMix(x, y)) << a << " and " << b;
    }
  }
}

// One impulse echoes forward every 1500 bytes at half strength, rounded each time.
TEST(AddEcho, TurnsAnImpulseIntoAFadingTrain) {
  Bytes bytes(20000, 0);
  bytes[45] = 200;
  SetWaveBuffer(bytes);
  AddEcho();
  const std::map<std::size_t, int> train = {{45, 128},  {1545, 75}, {3045, 50},
                                            {4545, 25}, {6045, 12}, {7545, 6},
                                            {9045, 3},  {10545, 2}, {12045, 1}};
  const Bytes after = WaveBytes();
  for (std::size_t i = 0; i < after.size(); ++i) {
    const auto it = train.find(i);
    ASSERT_EQ(after[i], it == train.end() ? 0 : it->second) << i;
  }
}

TEST(AddEcho, KeepsAnEvenLevelUpTo127AndTurnsHigherOnesInto128) {
  for (const int v : {0, 1, 64, 127, 128, 129, 200, 255}) {
    Bytes bytes(5000, static_cast<std::uint8_t>(v));
    for (std::size_t i = 0; i < FirstSampleIndex; ++i) bytes[i] = static_cast<std::uint8_t>(i * 5);
    SetWaveBuffer(bytes);
    AddEcho();
    const Bytes after = WaveBytes();
    for (std::size_t i = 0; i < after.size(); ++i) {
      const int expected = i < FirstSampleIndex ? bytes[i] : (v <= 127 ? v : 128);
      ASSERT_EQ(after[i], expected) << "level " << v << ", index " << i;
    }
  }
}

// Sizes around the bounds of the two passes (pass 1 needs 1546 bytes, pass 2 runs in full from
// 3046 on and must stop inside shorter images) and around the 64 KiB chunks, with one run of the
// fast loop crossing a chunk border; two calls in a row mix the first call's result again.
TEST(AddEcho, MatchesThePlainLoopAroundItsBoundsAndChunkBorders) {
  std::mt19937 random(13);
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{44}, std::size_t{45}, std::size_t{46},
        std::size_t{1545}, std::size_t{1546}, std::size_t{1547}, std::size_t{2000},
        std::size_t{3045}, std::size_t{3046}, std::size_t{3047}, Chunk - 1, Chunk, Chunk + 1,
        Chunk + 1499, 2 * Chunk + 777}) {
    Bytes expected = RandomBytes(size, random);
    // Quiet stretches make the echo train long, so that errors carry forward visibly.
    for (std::size_t i = 3000; i < size; i += 4) expected[i] /= 8;
    const Bytes header(expected.begin(), expected.begin() + std::min(size, FirstSampleIndex));
    SetWaveBuffer(expected);
    AddEcho();
    ReferenceEcho(expected);
    ASSERT_EQ(WaveBytes(), expected) << size << " bytes, first call";
    AddEcho();
    ReferenceEcho(expected);
    ASSERT_EQ(WaveBytes(), expected) << size << " bytes, second call";
    EXPECT_TRUE(std::equal(header.begin(), header.end(), expected.begin())) << size;
  }
}

// With exactly 3046 bytes both passes run i = 45 to 1545, and byte 1545 is written by both.
TEST(AddEcho, RunsBothPassesInFullOnA3046ByteImage) {
  Bytes bytes(3046, 0);
  bytes[1545] = 100;
  bytes[3045] = 60;
  SetWaveBuffer(bytes);
  AddEcho();
  const Bytes after = WaveBytes();
  EXPECT_EQ(after[1545], 52);  // pass 1: mix(0, 100) = 50; pass 2: mix(50, 55) = 52.5, to even
  EXPECT_EQ(after[3045], 55);  // pass 1 only: mix(50, 60)
  EXPECT_EQ(after[45], 25);    // pass 2: mix(0, 50)
  EXPECT_EQ(std::count(after.begin(), after.end(), 0), 3046 - 3);
}

}  // namespace
