#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Limits of what is played, shared by the reader and the voice. 1 MHz leaves a wide margin above
// the 768 kHz of the fastest real recordings, and the rate converter's cost was measured up to it.
// 64 channels is more than any real layout; above 8 (more than SDL maps) the voice averages them.
inline constexpr std::uint32_t kMaxSampleRate = 1'000'000;
inline constexpr std::uint16_t kMaxChannels = 64;

// How the samples of a playable RIFF/WAVE image are laid out. Samples with fewer valid bits than
// their container are given as the container: their padding bits are zero.
enum class SampleEncoding { UnsignedPcm8, SignedPcm16, SignedPcm24, SignedPcm32, Float32 };

// Bytes of one sample in the image.
constexpr std::uint32_t SampleBytes(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::UnsignedPcm8:
      return 1;
    case SampleEncoding::SignedPcm16:
      return 2;
    case SampleEncoding::SignedPcm24:
      return 3;
    case SampleEncoding::SignedPcm32:
    case SampleEncoding::Float32:
      return 4;
  }
  return 1;
}

struct WaveLayout {
  SampleEncoding encoding;
  std::uint16_t channels;       // 1 to kMaxChannels
  std::uint32_t sampleRate;     // frames per second, as the header holds it
  std::uint32_t bytesPerFrame;  // the block align
  std::uint64_t dataOffset;     // where the first frame starts, from the image's first byte
  std::uint64_t dataBytes;      // whole frames present in the image, never 0
};

// Reads the header of an in-memory image. nullopt when the image cannot be played. Never reads
// outside `image`, whatever sizes the header claims.
std::optional<WaveLayout> ReadWaveLayout(std::span<const std::uint8_t> image);
