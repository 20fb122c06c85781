/*
 * Checks the WAVE header reader, ReadExactly, against images built field by field. Playable images
 * must give exactly the expected layout and unplayable ones no layout. Every prefix of a playable
 * image must give either nothing or the whole frames it holds. Small helpers turn channel counts
 * and bit widths into Format values that ImageBuilder writes as the "fmt " chunk. Each case
 * carries its expected WaveLayout, compared field by field and printed on failure by the operator
 * and PrintTo defined first; no test depends on another or on call order.
 */
#include "playback/wave_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/playback/read_exactly.h"
#include "tests/playback/wave_image_builder.h"

// In the namespace of WaveLayout, where GoogleTest looks for them.
bool operator==(const WaveLayout& a, const WaveLayout& b) {
  // Equal only when all six fields match. EXPECT_EQ on layouts, and on optional layouts, relies on
  // this, so a field left out here would let a wrong value pass unseen.
  return a.encoding == b.encoding && a.channels == b.channels && a.sampleRate == b.sampleRate &&
         a.bytesPerFrame == b.bytesPerFrame && a.dataOffset == b.dataOffset &&
         a.dataBytes == b.dataBytes;
}

// Lets a failing EXPECT_EQ show the layout readably instead of as raw bytes; the encoding is
// printed as its integer value.
void PrintTo(const WaveLayout& l, std::ostream* os) {
  *os << "{encoding " << static_cast<int>(l.encoding) << ", " << l.channels << " ch, "
      << l.sampleRate << " Hz, frame " << l.bytesPerFrame << ", data at " << l.dataOffset << ", "
      << l.dataBytes << " bytes}";
}

namespace {

// Short names for the encodings, so each expected layout fits on a line. The cases give a layout
// as encoding, channels, rate, frame bytes, data offset and data bytes, as Pcm8Mono's {U8, 1,
// 8000, 1, 44, 10} shows.
constexpr auto U8 = SampleEncoding::UnsignedPcm8;
constexpr auto S16 = SampleEncoding::SignedPcm16;
constexpr auto S24 = SampleEncoding::SignedPcm24;
constexpr auto S32 = SampleEncoding::SignedPcm32;
constexpr auto F32 = SampleEncoding::Float32;

Format Pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate = 44100) {
  // The frame is channels times bits over 8, rounded down by integer division: Pcm(2, 16) has a
  // 4-byte frame, while Pcm(1, 12) has a 1-byte one. Widths that are not whole bytes therefore
  // need Packed or With to get another frame size.
  return {.tag = 1,
          .channels = channels,
          .sampleRate = rate,
          .blockAlign = static_cast<std::uint16_t>(channels * bits / 8),
          .bitsPerSample = bits};
}

// Plain PCM of `bits` valid bits in `containerBytes` bytes per sample.
Format Packed(std::uint16_t channels, std::uint16_t bits, std::uint16_t containerBytes) {
  // Keeps the valid bits in bitsPerSample and changes only the frame: Packed(2, 12, 2) gives a
  // 4-byte frame where Pcm(2, 12) would give 3.
  Format f = Pcm(channels, bits);
  f.blockAlign = static_cast<std::uint16_t>(channels * containerBytes);
  return f;
}

Format Extensible(std::uint16_t subTag, std::uint16_t channels, std::uint16_t bits,
                  std::uint16_t validBits) {
  // Here bits is the container width, and validBits may be fewer. With extensible set, FormatBody
  // writes 0xFFFE as the tag and a 40-byte body, so 12 + 8 + 40 + 8 puts the data at 68.
  Format f = Pcm(channels, bits);
  f.extensible = true;
  f.subTag = subTag;
  f.validBits = validBits;
  return f;
}

Format Float(std::uint16_t channels) {
  Format f = Pcm(channels, 32);
  // Tag 3 over a 32-bit PCM format, so a Float(2) frame is 8 bytes.
  f.tag = 3;
  return f;
}

template <typename Change>
Format With(Format f, Change change) {
  // The format is taken by value, so the lambda edits a copy. One field can be broken inline while
  // the others stay valid.
  change(f);
  return f;
}

// A format chunk body of 18 bytes: the 16 plain ones and a zero extra-size field.
Image FormatBody18(const Format& f) {
  // FormatBody gives 16 bytes for a plain format; the added zero field moves the data to 12 + 8 +
  // 18 + 8 = 46.
  Image body = FormatBody(f);
  PutLe16(body, 0);
  return body;
}

// One playable image and the layout it must give. The name doubles as the test name, and PrintTo
// shows only the name, so a failure does not dump the whole image.
struct GoodCase {
  std::string name;
  Image image;
  WaveLayout expected;
  friend void PrintTo(const GoodCase& c, std::ostream* os) { *os << c.name; }
};

class PlayableImage : public testing::TestWithParam<GoodCase> {};

TEST_P(PlayableImage, GivesTheExactLayout) {
  const GoodCase& c = GetParam();
  // The cases show the reader takes the smaller of the declared and present data, rounded down to
  // whole frames: DataShorterThanDeclared has 250 bytes present of 400 declared, which in 4-byte
  // frames gives 248.
  const std::optional<WaveLayout> layout = ReadExactly(c.image);
  // ASSERT stops the test here, so the dereference below never meets an empty optional.
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(*layout, c.expected);
}

// Offsets are counted by hand: 12 bytes of RIFF header, 8 per chunk header, then the bodies.
INSTANTIATE_TEST_SUITE_P(
    WaveLayout, PlayableImage,
    testing::Values(
        GoodCase{"Pcm8Mono", ImageBuilder().Fmt(Pcm(1, 8, 8000)).Data(10).Build(), {U8, 1, 8000, 1, 44, 10}},
        GoodCase{"Pcm16Stereo", ImageBuilder().Fmt(Pcm(2, 16)).Data(400).Build(), {S16, 2, 44100, 4, 44, 400}},
        GoodCase{"Pcm24Mono", ImageBuilder().Fmt(Pcm(1, 24, 96000)).Data(30).Build(), {S24, 1, 96000, 3, 44, 30}},
        GoodCase{"Pcm32Stereo", ImageBuilder().Fmt(Pcm(2, 32)).Data(64).Build(), {S32, 2, 44100, 8, 44, 64}},
        GoodCase{"Pcm16EightChannels", ImageBuilder().Fmt(Pcm(8, 16)).Data(160).Build(),
                 {S16, 8, 44100, 16, 44, 160}},
        GoodCase{"FloatStereoLongerFormat", ImageBuilder().Chunk("fmt ", FormatBody18(Float(2))).Data(80).Build(),
                 {F32, 2, 44100, 8, 46, 80}},
        GoodCase{"ExtensiblePcm16", ImageBuilder().Fmt(Extensible(1, 2, 16, 16)).Data(40).Build(),
                 {S16, 2, 44100, 4, 68, 40}},
        GoodCase{"ExtensiblePcm24In32", ImageBuilder().Fmt(Extensible(1, 2, 32, 24)).Data(40).Build(),
                 {S32, 2, 44100, 8, 68, 40}},
        GoodCase{"ExtensiblePcm8EightChannels", ImageBuilder().Fmt(Extensible(1, 8, 8, 8)).Data(24).Build(),
                 {U8, 8, 44100, 8, 68, 24}},
        GoodCase{"ExtensibleFloat", ImageBuilder().Fmt(Extensible(3, 1, 32, 32)).Data(12).Build(),
                 {F32, 1, 44100, 4, 68, 12}},
        // Fewer valid bits than the container: played as the container.
        GoodCase{"Pcm12In16", ImageBuilder().Fmt(Packed(2, 12, 2)).Data(40).Build(), {S16, 2, 44100, 4, 44, 40}},
        GoodCase{"Pcm20In24", ImageBuilder().Fmt(Packed(1, 20, 3)).Data(30).Build(), {S24, 1, 44100, 3, 44, 30}},
        GoodCase{"Pcm7In8", ImageBuilder().Fmt(Packed(1, 7, 1)).Data(5).Build(), {U8, 1, 44100, 1, 44, 5}},
        GoodCase{"Pcm31In32", ImageBuilder().Fmt(Packed(2, 31, 4)).Data(16).Build(), {S32, 2, 44100, 8, 44, 16}},
        GoodCase{"ExtensiblePcm20In24", ImageBuilder().Fmt(Extensible(1, 2, 24, 20)).Data(24).Build(),
                 {S24, 2, 44100, 6, 68, 24}},
        GoodCase{"ExtensiblePcm12In16", ImageBuilder().Fmt(Extensible(1, 1, 16, 12)).Data(8).Build(),
                 {S16, 1, 44100, 2, 68, 8}},
        GoodCase{"Pcm16NineChannels", ImageBuilder().Fmt(Pcm(9, 16)).Data(36).Build(), {S16, 9, 44100, 18, 44, 36}},
        GoodCase{"Pcm24MostChannels", ImageBuilder().Fmt(Pcm(kMaxChannels, 24)).Data(384).Build(),
                 {S24, kMaxChannels, 44100, 192, 44, 384}},
        GoodCase{"ExtensibleFloatMostChannels", ImageBuilder().Fmt(Extensible(3, kMaxChannels, 32, 32)).Data(256).Build(),
                 {F32, kMaxChannels, 44100, 256, 68, 256}},
        GoodCase{"RateOne", ImageBuilder().Fmt(Pcm(1, 16, 1)).Data(2).Build(), {S16, 1, 1, 2, 44, 2}},
        GoodCase{"HighestRate", ImageBuilder().Fmt(Pcm(1, 16, kMaxSampleRate)).Data(2).Build(),
                 {S16, 1, kMaxSampleRate, 2, 44, 2}},
        // "LIST" of 5 bytes and its pad byte, then "fmt " at 26 and "data" body at 58.
        GoodCase{"OddChunkWithPadBeforeFormat",
                 ImageBuilder().Chunk("LIST", Samples(5)).Fmt(Pcm(2, 16)).Data(8).Build(),
                 {S16, 2, 44100, 4, 58, 8}},
        GoodCase{"ChunksBetweenAndAfter",
                 ImageBuilder().Fmt(Pcm(1, 8)).Chunk("fact", Samples(4)).Data(6).Chunk("LIST", Samples(9)).Build(),
                 {U8, 1, 44100, 1, 56, 6}},
        GoodCase{"OddDataWithPadThenChunk",
                 ImageBuilder().Fmt(Pcm(1, 8)).Data(7).Chunk("LIST", Samples(4)).Build(),
                 {U8, 1, 44100, 1, 44, 7}},
        GoodCase{"OddLastChunkWithoutPad",
                 ImageBuilder().Fmt(Pcm(1, 8)).Data(4).Chunk("LIST", Samples(3), {}, false).Build(),
                 {U8, 1, 44100, 1, 44, 4}},
        GoodCase{"DataShorterThanDeclared", ImageBuilder().Fmt(Pcm(2, 16)).Data(250, 400).Build(),
                 {S16, 2, 44100, 4, 44, 248}},
        GoodCase{"DataLargerThanTheFile", ImageBuilder().Fmt(Pcm(1, 16)).Data(6, 0xFFFFFFF0).Build(),
                 {S16, 1, 44100, 2, 44, 6}},
        GoodCase{"DataToTheEnd", ImageBuilder().Fmt(Pcm(2, 16)).Chunk("data", Samples(103), 0xFFFFFFFF, false).Build(),
                 {S16, 2, 44100, 4, 44, 100}},
        GoodCase{"DataOfPartFrame", ImageBuilder().Fmt(Pcm(2, 24)).Data(20).Build(), {S24, 2, 44100, 6, 44, 18}},
        GoodCase{"RiffSizeZero", ImageBuilder().Fmt(Pcm(1, 16)).Data(8).Build(0), {S16, 1, 44100, 2, 44, 8}},
        GoodCase{"RiffSizeAllOnes", ImageBuilder().Fmt(Pcm(1, 16)).Data(8).Build(0xFFFFFFFF),
                 {S16, 1, 44100, 2, 44, 8}},
        GoodCase{"FirstFormatCounts", ImageBuilder().Fmt(Pcm(1, 8)).Fmt(Pcm(2, 16)).Data(8).Build(),
                 {U8, 1, 44100, 1, 68, 8}},
        GoodCase{"FirstDataCounts", ImageBuilder().Fmt(Pcm(1, 8)).Data(3).Data(8).Build(),
                 {U8, 1, 44100, 1, 44, 3}},
        // A speed change rewrites byte 25 of the rate and leaves the byte rate stale.
        GoodCase{"StaleByteRate", [] {
                   // A valid image is built first, then one byte is edited in place. The body
                   // starts at 20 and its rate at 24, so byte 25 is the rate's second byte. The
                   // expected rate 0x2944 shows the reader takes the rate field and not the
                   // unchanged byte rate at 28.
                   Image image = ImageBuilder().Fmt(Pcm(1, 16)).Data(4).Build();
                   image[25] = 0x29;  // 44100 (0xAC44) becomes 0x2944
                   return image;
                 }(),
                 {S16, 1, 0x2944, 2, 44, 4}}),
    [](const testing::TestParamInfo<GoodCase>& info) { return info.param.name; });

// Holds only an image: each such case must be refused, so nothing else is compared.
struct BadCase {
  std::string name;
  Image image;
  friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class UnplayableImage : public testing::TestWithParam<BadCase> {};

// A refused image reads as an empty optional. Comparing with nullopt also prints any layout that
// came back.
TEST_P(UnplayableImage, IsRefused) { EXPECT_EQ(ReadExactly(GetParam().image), std::nullopt); }

Image FormatCutTo(std::size_t size) {
  // A complete 16-byte Pcm(1, 16) body, shortened by resize. A size of 16 keeps it whole, and a
  // larger size would pad it with zeros.
  Image body = FormatBody(Pcm(1, 16));
  body.resize(size);
  return body;
}

// Each would play if one field were right; the field named is what is wrong.
INSTANTIATE_TEST_SUITE_P(
    WaveLayout, UnplayableImage,
    testing::Values(
        BadCase{"Empty", {}},
        BadCase{"HeaderOnly", ImageBuilder().Build()},
        BadCase{"BigEndianRiff", ImageBuilder("RIFX").Fmt(Pcm(1, 16)).Data(8).Build()},
        BadCase{"AviForm", ImageBuilder("RIFF", "AVI ").Fmt(Pcm(1, 16)).Data(8).Build()},
        BadCase{"NoFormat", ImageBuilder().Data(8).Build()},
        BadCase{"NoData", ImageBuilder().Fmt(Pcm(1, 16)).Chunk("LIST", Samples(8)).Build()},
        BadCase{"DataBeforeFormat", ImageBuilder().Data(8).Fmt(Pcm(1, 16)).Data(8).Build()},
        BadCase{"FormatSize0", ImageBuilder().Chunk("fmt ", FormatCutTo(0)).Data(8).Build()},
        // Sizes 12 and 14 with all 16 bytes there, then an empty chunk that ends where "data" starts:
        // a reader that read 16 bytes whatever the size would play these.
        BadCase{"FormatSize12", ImageBuilder().Chunk("fmt ", FormatCutTo(16), 12).Raw({0, 0, 0, 0}).Data(8).Build()},
        BadCase{"FormatSize14",
                ImageBuilder().Chunk("fmt ", FormatCutTo(16), 14).Raw({0, 0, 0, 0, 0, 0}).Data(8).Build()},
        BadCase{"Channels0", ImageBuilder().Fmt(With(Pcm(1, 16), [](Format& f) { f.channels = 0; })).Data(8).Build()},
        BadCase{"ChannelsAboveLimit", ImageBuilder().Fmt(Pcm(kMaxChannels + 1, 8)).Data(130).Build()},
        BadCase{"Channels65535",
                ImageBuilder().Fmt(With(Pcm(1, 8), [](Format& f) { f.channels = 65535; })).Data(8).Build()},
        BadCase{"BlockAlign0", ImageBuilder().Fmt(With(Pcm(2, 16), [](Format& f) { f.blockAlign = 0; })).Data(8).Build()},
        BadCase{"BlockAlignTooSmall",
                ImageBuilder().Fmt(With(Pcm(2, 16), [](Format& f) { f.blockAlign = 2; })).Data(8).Build()},
        BadCase{"BlockAlignTooLarge",
                ImageBuilder().Fmt(With(Pcm(2, 16), [](Format& f) { f.blockAlign = 8; })).Data(8).Build()},
        BadCase{"Bits0", ImageBuilder().Fmt(With(Pcm(1, 8), [](Format& f) { f.bitsPerSample = 0; })).Data(8).Build()},
        // Valid bits in a container other than the whole bytes that hold them.
        BadCase{"Pcm12In8", ImageBuilder().Fmt(Packed(1, 12, 1)).Data(8).Build()},
        BadCase{"Pcm12In24", ImageBuilder().Fmt(Packed(1, 12, 3)).Data(9).Build()},
        BadCase{"Pcm20In32", ImageBuilder().Fmt(Packed(2, 20, 4)).Data(16).Build()},
        BadCase{"Pcm33", ImageBuilder().Fmt(Packed(1, 33, 5)).Data(10).Build()},
        BadCase{"Float24", ImageBuilder().Fmt(With(Pcm(1, 24), [](Format& f) { f.tag = 3; })).Data(9).Build()},
        BadCase{"Float31In32", ImageBuilder().Fmt(With(Packed(1, 31, 4), [](Format& f) { f.tag = 3; })).Data(8).Build()},
        // The extensible format names its container, always whole bytes.
        BadCase{"ExtensibleContainer12",
                ImageBuilder().Fmt(With(Extensible(1, 1, 12, 12), [](Format& f) { f.blockAlign = 2; })).Data(8).Build()},
        BadCase{"ExtensibleFloat24", ImageBuilder().Fmt(Extensible(3, 1, 24, 24)).Data(9).Build()},
        BadCase{"Pcm64", ImageBuilder().Fmt(Pcm(1, 64)).Data(16).Build()},
        BadCase{"Float16", ImageBuilder().Fmt(With(Pcm(1, 16), [](Format& f) { f.tag = 3; })).Data(8).Build()},
        BadCase{"Float64", ImageBuilder().Fmt(With(Pcm(1, 64), [](Format& f) { f.tag = 3; })).Data(16).Build()},
        BadCase{"TagAdpcm", ImageBuilder().Fmt(With(Pcm(1, 16), [](Format& f) { f.tag = 2; })).Data(8).Build()},
        BadCase{"Tag0", ImageBuilder().Fmt(With(Pcm(1, 16), [](Format& f) { f.tag = 0; })).Data(8).Build()},
        BadCase{"Rate0", ImageBuilder().Fmt(Pcm(1, 16, 0)).Data(8).Build()},
        BadCase{"RateAboveLimit", ImageBuilder().Fmt(Pcm(1, 16, kMaxSampleRate + 1)).Data(8).Build()},
        BadCase{"RateAllOnes", ImageBuilder().Fmt(Pcm(1, 16, 0xFFFFFFFF)).Data(8).Build()},
        BadCase{"ExtensibleShortFormat",
                ImageBuilder().Chunk("fmt ", FormatBody18(With(Pcm(1, 16), [](Format& f) { f.tag = 0xFFFE; })))
                    .Data(8).Build()},
        BadCase{"ExtensibleSize39", [] {
                  // The body is 39 bytes, though its extra-size field still says 22 and only 21
                  // bytes follow. The chunk's size field says 39, and the builder adds a pad byte
                  // because 39 is odd.
                  Image body = FormatBody(Extensible(1, 1, 16, 16));
                  body.pop_back();
                  return ImageBuilder().Chunk("fmt ", body).Data(8).Build();
                }()},
        BadCase{"ExtensibleExtra21",
                ImageBuilder().Fmt(With(Extensible(1, 1, 16, 16), [](Format& f) { f.extraBytes = 21; })).Data(8).Build()},
        BadCase{"ExtensibleWrongGuid",
                ImageBuilder().Fmt(With(Extensible(1, 1, 16, 16), [](Format& f) { f.lastGuidByte = 0x72; }))
                    .Data(8).Build()},
        BadCase{"ExtensibleAdpcm", ImageBuilder().Fmt(Extensible(2, 1, 16, 16)).Data(8).Build()},
        BadCase{"ExtensibleInExtensible", ImageBuilder().Fmt(Extensible(0xFFFE, 1, 16, 16)).Data(8).Build()},
        BadCase{"ExtensibleMoreValidBitsThanContainer", ImageBuilder().Fmt(Extensible(1, 1, 16, 17)).Data(8).Build()},
        BadCase{"InvalidFirstFormat",
                ImageBuilder().Fmt(Pcm(1, 16, 0)).Fmt(Pcm(1, 16)).Data(8).Build()},
        BadCase{"DataSize0", ImageBuilder().Fmt(Pcm(1, 16)).Data(8, 0).Build()},
        BadCase{"DataLessThanAFrame", ImageBuilder().Fmt(Pcm(2, 16)).Data(3).Build()},
        BadCase{"DataLargerThanTheFileWithoutAFrame", ImageBuilder().Fmt(Pcm(2, 16)).Chunk("data", Samples(3), 0x10000, false).Build()},
        // The reader skips one byte too few and meets "mt \x10" and a size far past the end.
        BadCase{"OddChunkWithoutPadBeforeFormat",
                ImageBuilder().Chunk("LIST", Samples(3), {}, false).Fmt(Pcm(1, 16)).Data(8).Build()},
        // 20 + 0xFFFFFFFF + pad wraps to 20 in 32 bits, where a playable image hides in the body.
        BadCase{"ChunkSizeWrapsToItsBody",
                ImageBuilder().Chunk("LIST", {}, 0xFFFFFFFF).Fmt(Pcm(1, 16)).Data(8).Build()},
        // 20 + 0xFFFFFFF8 wraps to 12 in 32 bits, the chunk itself: a reader that wraps never ends.
        BadCase{"ChunkSizeWrapsToItself",
                ImageBuilder().Chunk("LIST", {}, 0xFFFFFFF8).Fmt(Pcm(1, 16)).Data(8).Build()}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// Every prefix of a good image is refused until it holds the first whole frame, then plays exactly
// the whole frames it holds.
class TruncatedImage : public testing::TestWithParam<GoodCase> {};

TEST_P(TruncatedImage, PlaysTheWholeFramesPresentOrIsRefused) {
  const GoodCase& c = GetParam();
  const WaveLayout& full = c.expected;
  // The whole image must first read as expected, or each prefix check below would compare against
  // a wrong layout.
  ASSERT_EQ(ReadExactly(c.image), full);
  // Lengths run from 0 to the full size inclusive, so the empty image, every cut inside the
  // headers and the whole image are all read.
  for (std::size_t length = 0; length <= c.image.size(); ++length) {
    SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
    // std::span's first gives a view of only the first `length` bytes, so the reader is handed
    // just the prefix.
    const std::optional<WaveLayout> layout = ReadExactly(std::span(c.image).first(length));
    // A prefix must hold the data chunk's header and at least one whole frame. For Pcm24Stereo,
    // with data at 44 and 6-byte frames, 49 bytes are refused and 50 play one frame.
    if (length < full.dataOffset + full.bytesPerFrame) {
      EXPECT_EQ(layout, std::nullopt);
      continue;
    }
    WaveLayout expected = full;
    // Cannot underflow, since length is at least dataOffset past the check above. A length of 57
    // gives 13 present bytes.
    const std::uint64_t present = length - full.dataOffset;
    // Rounds down to whole frames and never exceeds the declared size. 13 present bytes in 6-byte
    // frames give 12, and prefixes that run into a chunk after the data still give all 40 bytes.
    expected.dataBytes = std::min(full.dataBytes, present - present % full.bytesPerFrame);
    EXPECT_EQ(layout, expected);
  }
}

// ExtensibleAfterOddChunk puts the data at 82: 12 for the RIFF header, 8 + 5 + 1 pad for the first
// LIST, 8 + 40 for the extensible format, then 8 for the data header. Its trailing LIST makes some
// prefixes end past the data.
INSTANTIATE_TEST_SUITE_P(WaveLayout, TruncatedImage,
                         testing::Values(GoodCase{"Pcm24Stereo",
                                                  ImageBuilder().Fmt(Pcm(2, 24)).Data(60).Build(),
                                                  {S24, 2, 44100, 6, 44, 60}},
                                         GoodCase{"ExtensibleAfterOddChunk",
                                                  ImageBuilder()
                                                      .Chunk("LIST", Samples(5))
                                                      .Fmt(Extensible(3, 2, 32, 32))
                                                      .Data(40)
                                                      .Chunk("LIST", Samples(3))
                                                      .Build(),
                                                  {F32, 2, 44100, 8, 82, 40}}),
                         [](const testing::TestParamInfo<GoodCase>& info) {
                           // GoogleTest uses these names as test names, so each must be made only
                           // of letters, digits and underscores, and must differ from the others
                           // in its suite.
                           return info.param.name;
                         });

}  // namespace
