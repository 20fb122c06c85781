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
      case 8: return SampleEncoding::UnsignedPcm8;
      case 16: return SampleEncoding::SignedPcm16;
      case 24: return SampleEncoding::SignedPcm24;
      case 32: return SampleEncoding::SignedPcm32;
      default: return std::nullopt;
    }
  }
  if (tag == kTagFloat && containerBits == 32) return SampleEncoding::Float32;
  return std::nullopt;
}

// The extensible format names its real tag in the first two bytes of a GUID whose other 14 bytes
// are always these.
constexpr std::array<std::uint8_t, 14> kSubFormatSuffix = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The tag the samples are really in: the plain tag, or the one an extensible format names.
std::optional<std::uint16_t> EffectiveTag(Bytes fmt) {
  const std::uint16_t tag = U16At(fmt, 0);
  if (tag != kTagExtensible) return tag;
  if (fmt.size() < kExtensibleFormatBytes || U16At(fmt, 16) < kExtensibleExtraBytes) return std::nullopt;
  // Fewer valid bits than the container holds are played as the container; more cannot be.
  if (U16At(fmt, 18) > U16At(fmt, 14)) return std::nullopt;
  if (!std::ranges::equal(fmt.subspan(26, kSubFormatSuffix.size()), kSubFormatSuffix)) return std::nullopt;
  return U16At(fmt, 24);
}

// `fmt` holds the bytes of the "fmt " body that are both declared and present. The byte rate
// (offset 8) is not checked: a speed change rewrites the rate alone and leaves it stale.
std::optional<SampleFormat> ReadFormat(Bytes fmt) {
  if (fmt.size() < kPlainFormatBytes) return std::nullopt;
  const std::optional<std::uint16_t> tag = EffectiveTag(fmt);
  const std::uint16_t channels = U16At(fmt, 2);
  const std::uint32_t sampleRate = U32At(fmt, 4);
  const std::uint16_t blockAlign = U16At(fmt, 12);
  const std::uint16_t bitsPerSample = U16At(fmt, 14);
  if (!tag) return std::nullopt;
  // Plain PCM names its valid bits here and keeps each sample in the whole bytes that hold them
  // (12 bits in 2 bytes, 20 in 3); the extensible format names its container here, in bytes.
  const bool plainPcm = U16At(fmt, 0) == kTagPcm;
  if (!plainPcm && bitsPerSample % 8 != 0) return std::nullopt;
  const auto containerBytes = static_cast<std::uint16_t>((bitsPerSample + 7) / 8);
  const std::optional<SampleEncoding> encoding = EncodingOf(*tag, static_cast<std::uint16_t>(containerBytes * 8));
  if (!encoding) return std::nullopt;
  if (channels < 1 || channels > kMaxChannels) return std::nullopt;
  if (sampleRate < 1 || sampleRate > kMaxSampleRate) return std::nullopt;
  if (blockAlign != channels * containerBytes) return std::nullopt;
  return SampleFormat{*encoding, channels, sampleRate, blockAlign};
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
      return WaveLayout{format->encoding, format->channels, format->sampleRate,
                        format->bytesPerFrame, bodyStart, wholeFrames};
    }
    // An odd-sized body is followed by a pad byte. Past the end, the loop stops.
    at = bodyStart + declared + (declared & 1U);
    if (at > image.size()) break;
  }
  return std::nullopt;
}
