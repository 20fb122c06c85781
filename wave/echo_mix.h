#pragma once

#include <cstdint>

// The echo's mix of two bytes: their sum clamped to 255, halved, a half rounded to the even
// neighbour. An integer function of the bytes that gives exactly ToByte(min(a + b, 255) / 2.0), in a
// form the compiler turns into byte vector code (a saturating add, a shift and two ands).
constexpr std::uint8_t EchoMix(std::uint8_t a, std::uint8_t b) {
  const unsigned sum = unsigned{a} + unsigned{b};
  const unsigned s = sum > 255 ? 255 : sum;
  const unsigned half = s >> 1;
  return static_cast<std::uint8_t>(half + (s & half & 1));  // odd s and odd half: round up to even
}
