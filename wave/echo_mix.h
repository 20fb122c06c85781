#pragma once

#include <algorithm>
#include <cstdint>

// The echo's mix of two bytes: their sum clamped to 255, halved, a half rounded to the even
// neighbour. Computed without leaving 8 bits, so that a vector holds as many bytes as it can:
// floor((a + b) / 2) is (a & b) + ((a ^ b) >> 1); the sum is odd when a ^ b is, and its half then
// rounds up when the floor is odd; a sum of 255 or more gives 128 (255 / 2 rounds to 128).
constexpr std::uint8_t EchoMix(std::uint8_t a, std::uint8_t b) {
  const auto floorHalf = static_cast<std::uint8_t>((a & b) + ((a ^ b) >> 1));
  const auto rounded = static_cast<std::uint8_t>(floorHalf + ((a ^ b) & floorHalf & 1));
  return std::min<std::uint8_t>(rounded, 128);
}
