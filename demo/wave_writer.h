#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// Builds RIFF/WAVE file images of samples, for the demo folder and for tests that need wave
// files of known bytes. Written by hand: none of our libraries writes wave files (SDL2 only reads
// them).
struct WaveFormat {
  std::uint16_t channels = 1;
  std::uint32_t sampleRate = 22050;
  std::uint16_t bitsPerSample = 8;
  std::uint16_t formatTag = 1;  // 1 integer PCM, 3 floating point
};

// A chunk placed between "fmt " and "data", making the header longer than the canonical 44 bytes.
struct ExtraChunk {
  std::string id;  // four characters
  std::vector<std::uint8_t> body;
};

// The whole file image: "RIFF" header, "fmt " chunk, the extra chunks, "data" chunk with `samples`
// (already encoded: unsigned bytes for 8 bits, little-endian signed pairs for 16 bits).
std::vector<std::uint8_t> WaveImage(const WaveFormat& format, std::span<const std::uint8_t> samples,
                                    std::span<const ExtraChunk> extraChunks = {});

// Writes bytes to a file, replacing it; throws std::runtime_error when that fails.
void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
