#pragma once

#include <cstdint>
#include <optional>
#include <span>

// How the samples of a playable RIFF/WAVE image are laid out.
enum class SampleEncoding { UnsignedPcm8, SignedPcm16, SignedPcm24, SignedPcm32, Float32 };

struct WaveLayout {
  SampleEncoding encoding;
  std::uint16_t channels;       // 1 to 8
  std::uint32_t sampleRate;     // frames per second, as the header holds it
  std::uint32_t bytesPerFrame;  // the block align
  std::uint64_t dataOffset;     // where the first frame starts, from the image's first byte
  std::uint64_t dataBytes;      // whole frames present in the image, never 0
};

// Reads the header of an in-memory image. nullopt when the image cannot be played. Never reads
// outside `image`, whatever sizes the header claims.
std::optional<WaveLayout> ReadWaveLayout(std::span<const std::uint8_t> image);
