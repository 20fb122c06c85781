#pragma once

#include <algorithm>
#include <cstdint>

// The echo's mix of two bytes: their sum clamped to 255, halved, a half rounded to the even
// neighbour. Written so that it compiles to a byte average and a few byte operations: the half
// rounded up is (a + b + 1) / 2, which is one step too high exactly when the sum is odd (a ^ b has
// its lowest bit set) and the rounded-up half is odd. A sum of 255 or more gives 128 either way
// (255 / 2 rounds to 128), so the clamp is a minimum with 128.
constexpr std::uint8_t EchoMix(std::uint8_t a, std::uint8_t b) {
  const auto up = static_cast<std::uint8_t>((a + b + 1) >> 1);
  const auto rounded = static_cast<std::uint8_t>(up - ((a ^ b) & up & 1));
  return std::min<std::uint8_t>(rounded, 128);
}
