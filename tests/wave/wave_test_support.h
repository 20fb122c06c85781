#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "wave/wave_buffer.h"

using Bytes = std::vector<std::uint8_t>;

// Makes `bytes` the loaded image, as a load of the file `fileName` would.
inline void SetWaveBuffer(const Bytes& bytes, std::string fileName = {}) {
  auto image = std::make_shared<SharedBytes>(bytes.size(), std::move(fileName));
  std::copy(bytes.begin(), bytes.end(), image->unshared_bytes().begin());
  WaveBuffer = std::move(image);
}

inline Bytes WaveBytes() {
  const auto bytes = WaveBuffer->bytes();
  return Bytes(bytes.begin(), bytes.end());
}

inline Bytes RandomBytes(std::size_t size, std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
  return bytes;
}

// Sizes around the 64 KiB chunks in which the image is edited.
inline constexpr std::size_t Chunk = SharedBytes::ChunkSize;
