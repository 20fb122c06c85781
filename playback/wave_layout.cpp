#include "playback/wave_layout.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint16_t kTagPcm = 0x0001;
constexpr std::uint16_t kTagFloat = 0x0003;
constexpr std::uint16_t kTagExtensible = 0xFFFE;

constexpr std::size_t kRiffHeaderBytes = 12;  // "RIFF", size, "WAVE"
constexpr std::size_t kChunkHeaderBytes = 8;  // id, size
constexpr std::size_t kPlainFormatBytes = 16;
constexpr std::size_t kExtensibleFormatBytes = 40;
constexpr std::uint16_t kExtensibleExtraBytes = 22;

// Little-endian fields at offsets the caller has checked lie inside `bytes`. Written by hand: no
// library at hand reads RIFF chunks from memory.
std::uint16_t U16At(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t U32At(Bytes bytes, std::size_t at) {
  return static_cast<std::uint32_t>(U16At(bytes, at)) |
         static_cast<std::uint32_t>(U16At(bytes, at + 2)) << 16;
}

bool IdAt(Bytes bytes, std::size_t at, const char (&id)[5]) {
  return std::equal(id, id + 4, bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

struct SampleFormat {
  SampleEncoding encoding;
  std::uint16_t channels;
  std::uint32_t sampleRate;
  std::uint32_t bytesPerFrame;
};

// `containerBits` is a whole number of bytes.
std::optional<SampleEncoding> EncodingOf(std::uint16_t tag, std::uint16_t containerBits) {
  if (tag == kTagPcm) {
    switch (containerBits) {
      case 8:
        return SampleEncoding::UnsignedPcm8;
      case 16:
        return SampleEncoding::SignedPcm16;
      case 24:
        return SampleEncoding::SignedPcm24;
      case 32:
        return SampleEncoding::SignedPcm32;
      default:
        return std::nullopt;
    }
  }
  if (tag == kTagFloat && containerBits == 32) return SampleEncoding::Float32;
  return std::nullopt;
}

// The extensible format names its real tag in the first two bytes of a GUID whose other 14 bytes
// are always these.
constexpr std::array<std::uint8_t, 14> kSubFormatSuffix = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The fields of a "fmt " body that decide how it plays, decoded once. Those of the extensible
// format stay zero when the body is too short to hold them. Two fields are left out: the byte rate
// (offset 8), which a speed change leaves stale by rewriting the rate alone, and the channel mask
// (offset 20), since past 8 channels every channel is mixed alike.
struct FormatChunk {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraBytes = 0;
  std::uint16_t validBits = 0;
  std::uint16_t subFormatTag = 0;
  bool subFormatStandard = false;  // the GUID's other 14 bytes are the usual ones
};

// `fmt` holds the bytes of the "fmt " body that are both declared and present.
std::optional<FormatChunk> DecodeFormat(Bytes fmt) {
  if (fmt.size() < kPlainFormatBytes) return std::nullopt;
  FormatChunk chunk{.tag = U16At(fmt, 0),
                    .channels = U16At(fmt, 2),
                    .sampleRate = U32At(fmt, 4),
                    .blockAlign = U16At(fmt, 12),
                    .bitsPerSample = U16At(fmt, 14)};
  if (chunk.tag == kTagExtensible && fmt.size() >= kExtensibleFormatBytes) {
    chunk.extraBytes = U16At(fmt, 16);
    chunk.validBits = U16At(fmt, 18);
    chunk.subFormatTag = U16At(fmt, 24);
    chunk.subFormatStandard =
        std::ranges::equal(fmt.subspan(26, kSubFormatSuffix.size()), kSubFormatSuffix);
  }
  return chunk;
}

// Whether and how the samples a format describes are played.
std::optional<SampleFormat> Validate(const FormatChunk& chunk) {
  const bool extensible = chunk.tag == kTagExtensible;
  // Fewer valid bits than the container holds are played as the container; more cannot be.
  if (extensible && (chunk.extraBytes < kExtensibleExtraBytes || !chunk.subFormatStandard ||
                     chunk.validBits > chunk.bitsPerSample)) {
    return std::nullopt;
  }
  // Plain PCM names its valid bits and keeps each sample in the whole bytes that hold them (12 bits
  // in 2 bytes, 20 in 3); every other format names its container, in whole bytes.
  if (chunk.tag != kTagPcm && chunk.bitsPerSample % 8 != 0) return std::nullopt;
  const auto containerBytes = static_cast<std::uint16_t>((chunk.bitsPerSample + 7) / 8);
  const std::optional<SampleEncoding> encoding = EncodingOf(
      extensible ? chunk.subFormatTag : chunk.tag, static_cast<std::uint16_t>(containerBytes * 8));
  if (!encoding || chunk.channels < 1 || chunk.channels > kMaxChannels || chunk.sampleRate < 1 ||
      chunk.sampleRate > kMaxSampleRate || chunk.blockAlign != chunk.channels * containerBytes) {
    return std::nullopt;
  }
  return SampleFormat{*encoding, chunk.channels, chunk.sampleRate, chunk.blockAlign};
}

std::optional<SampleFormat> ReadFormat(Bytes fmt) {
  const std::optional<FormatChunk> chunk = DecodeFormat(fmt);
  return chunk ? Validate(*chunk) : std::nullopt;
}

}  // namespace

// Walks the chunks after "RIFF", size, "WAVE". The RIFF size and every chunk size are trusted only
// as far as the bytes present: offsets are 64-bit and compared with what remains, so no size can
// wrap one. The first "fmt " counts; a "data" chunk met before any "fmt " makes the image
// unplayable, as the samples' format is not known when they start. The first "data" after "fmt "
// gives the samples: as many whole frames as both its size and the image hold (size 0xFFFFFFFF
// reads to the end, like any size beyond it).
std::optional<WaveLayout> ReadWaveLayout(std::span<const std::uint8_t> image) {
  if (image.size() < kRiffHeaderBytes || !IdAt(image, 0, "RIFF") || !IdAt(image, 8, "WAVE")) {
    return std::nullopt;
  }
  std::optional<SampleFormat> format;
  std::uint64_t at = kRiffHeaderBytes;
  while (image.size() - at >= kChunkHeaderBytes) {
    const std::uint32_t declared = U32At(image, at + 4);
    const std::uint64_t bodyStart = at + kChunkHeaderBytes;
    const std::uint64_t present = std::min<std::uint64_t>(declared, image.size() - bodyStart);
    if (IdAt(image, at, "fmt ") && !format) {
      format = ReadFormat(image.subspan(bodyStart, present));
      if (!format) return std::nullopt;
    } else if (IdAt(image, at, "data")) {
      if (!format) return std::nullopt;
      const std::uint64_t wholeFrames = present - present % format->bytesPerFrame;
      if (wholeFrames == 0) return std::nullopt;
      return WaveLayout{format->encoding,      format->channels, format->sampleRate,
                        format->bytesPerFrame, bodyStart,        wholeFrames};
    }
    // An odd-sized body is followed by a pad byte. Past the end, the loop stops.
    at = bodyStart + declared + (declared & 1U);
    if (at > image.size()) break;
  }
  return std::nullopt;
}
