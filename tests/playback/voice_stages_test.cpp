// The stages of a voice, each on its own: decoding and encoding samples, reading the image's
// frames, and mapping channels.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "playback/channel_map.h"
#include "playback/frame_source.h"
#include "playback/sample_codec.h"
#include "wave/shared_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One sample, in the encoding an image gives it, and the exact float it must decode to: unsigned
// 8-bit takes (b - 128) / 128, so 0x80 gives 0, 0x00 gives -1 and 0xff gives 127/128.
struct DecodeCase {
  const char* name;
  SampleEncoding encoding;
  Bytes sample;  // one sample, little-endian
  float value;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

// Starting the output at 99 makes a call that writes nothing fail the comparison, since no case
// expects 99.
TEST_P(Decoding, GivesTheSampleAsAShareOfFullScale) {
  const DecodeCase& c = GetParam();
  float out = 99;
  // One channel and one frame, with a frame stride equal to the sample's own size, so the whole
  // input is that one sample.
  DecodeSamples(c.encoding, c.sample, c.sample.size(), 1, 1, std::span(&out, 1));
  // An exact comparison holds because every expected value is a power-of-two share of full scale,
  // for example 0xffff as signed 16-bit is -1, which gives -1 / 32768.
  EXPECT_EQ(out, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, Decoding,
    ::testing::Values(DecodeCase{"U8Middle", SampleEncoding::UnsignedPcm8, {0x80}, 0.0f},
                      DecodeCase{"U8Lowest", SampleEncoding::UnsignedPcm8, {0x00}, -1.0f},
                      DecodeCase{"U8Highest", SampleEncoding::UnsignedPcm8, {0xff}, 127 / 128.0f},
                      DecodeCase{"S16Lowest", SampleEncoding::SignedPcm16, {0x00, 0x80}, -1.0f},
                      DecodeCase{
                          "S16MinusOne", SampleEncoding::SignedPcm16, {0xff, 0xff}, -1 / 32768.0f},
                      DecodeCase{"S24Half", SampleEncoding::SignedPcm24, {0, 0, 0x40}, 0.5f},
                      DecodeCase{"S24Negative", SampleEncoding::SignedPcm24, {0, 0, 0xc0}, -0.5f},
                      DecodeCase{"S32Quarter", SampleEncoding::SignedPcm32, {0, 0, 0, 0x20}, 0.25f},
                      DecodeCase{"FloatAsItIs", SampleEncoding::Float32, {0, 0, 0xc0, 0x3f}, 1.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// Padding after a frame's samples is skipped, and the channels stay in order.
TEST(Decoding, ReadsOnlyTheSamplesOfEachFrame) {
  // Each frame is 6 bytes: two little-endian 16-bit samples, then two bytes of 0xee. 0x4000 is
  // 16384, which gives 16384 / 32768 = 0.5.
  const Bytes frames{0x00, 0x40, 0x00, 0xc0, 0xee, 0xee,   // 0.5, -0.5, padding
                     0x00, 0x20, 0x00, 0xe0, 0xee, 0xee};  // 0.25, -0.25, padding
  std::vector<float> out(4);
  // The stride of 6 is larger than 2 channels times 2 bytes, so the decoder must step over the
  // padding and never decode 0xeeee.
  DecodeSamples(SampleEncoding::SignedPcm16, frames, 6, 2, 2, out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f}));
}

// Pairs a device format with the image encoding of the same layout, so that a round trip through
// float can be checked byte for byte.
struct EncodeCase {
  const char* name;
  SDL_AudioFormat format;
  SampleEncoding encoding;  // the same format, as an image holds it
  Bytes samples;            // every value the test tries, packed
};

void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

class Encoding : public ::testing::TestWithParam<EncodeCase> {};

// A device of the image's own format gets the image's bytes back.
TEST_P(Encoding, IsTheExactInverseOfDecoding) {
  const EncodeCase& c = GetParam();
  const std::size_t bytes = SampleBytes(c.encoding);
  // The samples are decoded as `count` one-sample frames, each `bytes` apart, which packs them
  // with no padding.
  const std::size_t count = c.samples.size() / bytes;
  std::vector<float> values(count);
  DecodeSamples(c.encoding, c.samples, bytes, 1, count, values);
  Bytes back(c.samples.size());
  EncodeSamples(values, c.format, back.data());
  EXPECT_EQ(back, c.samples);
}

// All 256 values, so the 8-bit round trip is checked for every value that format can hold.
Bytes EveryByte() {
  Bytes all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<std::uint8_t>(b));
  return all;
}

// The 32-bit values have at most 24 significant bits (0x80000000, 0x100, 0x12345600), so a float
// carries each of them exactly. The first float is just above 1.0, so the float path must pass
// values through and not clip them.
INSTANTIATE_TEST_SUITE_P(
    Formats, Encoding,
    ::testing::Values(
        EncodeCase{"U8EveryValue", AUDIO_U8, SampleEncoding::UnsignedPcm8, EveryByte()},
        EncodeCase{"S16Extremes",
                   AUDIO_S16LSB,
                   SampleEncoding::SignedPcm16,
                   {0x00, 0x80, 0xff, 0x7f, 0xff, 0xff, 0x01, 0x00, 0x00, 0x00, 0x34, 0x12}},
        EncodeCase{"S32WithinFloat",
                   AUDIO_S32LSB,
                   SampleEncoding::SignedPcm32,
                   {0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00, 0x00, 0x56, 0x34, 0x12}},
        EncodeCase{"FloatBitForBit",
                   AUDIO_F32LSB,
                   SampleEncoding::Float32,
                   {0x01, 0x00, 0x80, 0x3f, 0xdb, 0x0f, 0x49, 0xc0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Values past full scale saturate: 1.5 becomes 32767 (0x7fff) and -1.5 becomes -32768 (0x8000) in
// 16 bits, and 0xff and 0x00 in unsigned 8 bits.
TEST(Encoding, ClipsBeyondFullScale) {
  const std::vector<float> loud{1.5f, -1.5f};
  Bytes out(4);
  EncodeSamples(loud, AUDIO_S16LSB, out.data());
  EXPECT_EQ(out, (Bytes{0xff, 0x7f, 0x00, 0x80}));
  Bytes u8(2);
  EncodeSamples(loud, AUDIO_U8, u8.data());
  EXPECT_EQ(u8, (Bytes{0xff, 0x00}));
}

// An image of 8-bit mono frames 0x81, 0x82, ... after a 4-byte header.
struct Source {
  explicit Source(std::size_t frames) : bytes(std::make_shared<SharedBytes>(4 + frames)) {
    for (std::size_t i = 0; i < frames; ++i)
      bytes->Store(4 + i, static_cast<std::uint8_t>(0x81 + i));
  }
  FrameSource Make(bool loop) const {
    // The data starts after the 4-byte header and runs to the end of the buffer.
    const WaveLayout layout{SampleEncoding::UnsignedPcm8, 1, 8000, 1, 4, bytes->size() - 4};
    return FrameSource({bytes, 0}, layout, loop);
  }
  std::shared_ptr<SharedBytes> bytes;
};

// The frames one Read gives, as the byte values they were decoded from.
std::vector<int> ReadBytes(FrameSource& source, std::size_t frames) {
  std::vector<float> out(frames);
  // Read returns how many frames it filled, and the vector is cut to that count.
  out.resize(source.Read(out));
  std::vector<int> values;
  // This inverts the unsigned 8-bit decode: 0x81 decodes to 1/128, and 1/128 * 128 + 128 gives
  // 129, which is 0x81.
  for (const float v : out) values.push_back(static_cast<int>(v * 128) + 128);
  return values;
}

TEST(FrameSourceReads, ALoopOnFromItsLastFrameToItsFirst) {
  Source image(3);
  FrameSource source = image.Make(true);
  EXPECT_EQ(ReadBytes(source, 2), (std::vector<int>{0x81, 0x82}));
  // Two of the three frames were read already, so the third comes next and then reading wraps to
  // the first: 0x83, 0x81, 0x82, 0x83, 0x81.
  EXPECT_EQ(ReadBytes(source, 5), (std::vector<int>{0x83, 0x81, 0x82, 0x83, 0x81}));
}

TEST(FrameSourceReads, AOneShotSoundToItsEndAndNothingAfter) {
  Source image(3);
  FrameSource source = image.Make(false);
  EXPECT_EQ(ReadBytes(source, 2), (std::vector<int>{0x81, 0x82}));
  // Only one frame remains, so a request for 5 gives just 1 frame, and every later read gives
  // none.
  EXPECT_EQ(ReadBytes(source, 5), (std::vector<int>{0x83}));
  EXPECT_TRUE(ReadBytes(source, 5).empty());
}

TEST(FrameSourceReads, TheBytesAsTheyAreWhenRead) {
  Source image(3);
  FrameSource source = image.Make(true);
  EXPECT_EQ(ReadBytes(source, 3), (std::vector<int>{0x81, 0x82, 0x83}));
  // The byte is changed after the source was made and read, so the value 0x10 read after Seek(0)
  // shows that Read decodes the shared bytes as they are at that moment.
  image.bytes->Store(4, 0x10);
  source.Seek(0);
  EXPECT_EQ(ReadBytes(source, 1), (std::vector<int>{0x10}));
}

struct MapCase {
  const char* name;
  std::size_t from;
  std::size_t to;
  std::vector<float> frame;     // one input frame
  std::vector<float> expected;  // the device frame
};

void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

class Mapping : public ::testing::TestWithParam<MapCase> {};

TEST_P(Mapping, PutsTheFramesOnTheDevicesChannels) {
  const MapCase& c = GetParam();
  const std::unique_ptr<ChannelMap> map = ChannelMap::Create(c.from, c.to, 16);
  // Create may give no map, and the test stops there rather than use a null pointer.
  ASSERT_TRUE(map);
  // Two frames, the second the first negated: each frame is mapped on its own.
  std::vector<float> in = c.frame;
  for (const float v : c.frame) in.push_back(-v);
  const std::span<const float> out = map->Map(in, 2);
  // Two frames in give `to` samples for each frame out.
  ASSERT_EQ(out.size(), 2 * c.to);
  for (std::size_t i = 0; i < c.to; ++i) {
    EXPECT_FLOAT_EQ(out[i], c.expected[i]) << "channel " << i;
    EXPECT_FLOAT_EQ(out[c.to + i], -c.expected[i]) << "channel " << i << " of the second frame";
  }
}

// Downmixing averages the channels: (0.25 + 0.75) / 2 = 0.5, and 0.1 through 1.0 sum to 5.5, whose
// tenth, 0.55, goes to both sides.
INSTANTIATE_TEST_SUITE_P(
    Channels, Mapping,
    ::testing::Values(MapCase{"MonoOnBothSides", 1, 2, {0.5f}, {0.5f, 0.5f}},
                      MapCase{"StereoUntouched", 2, 2, {0.25f, -0.75f}, {0.25f, -0.75f}},
                      MapCase{"StereoToMono", 2, 1, {0.25f, 0.75f}, {0.5f}},
                      MapCase{"TenChannelsAveraged",
                              10,
                              2,
                              {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
                              {0.55f, 0.55f}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
