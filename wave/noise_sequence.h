#pragma once

#include <cstdint>

// The random numbers of AddNoise: single-precision values uniformly spread over [0, 1), number n of
// the sequence a fixed function of n alone, so that any thread or vector lane can compute its own
// part of the sequence without stepping through what comes before.
//
// The function is SplitMix64 (Steele, Lea and Flood, 2014), a counter-based design that passes
// TestU01's BigCrush: output w is Mix(Origin + (w + 1) * Gamma). Each 64-bit output gives two
// numbers, its low half first; a number is the top 24 bits of its half times 2^-24, which a float
// holds exactly, so it is never rounded up to 1. (Philox4x32-10 measured six times slower per
// number on our processors, more than the rest of AddNoise together.)
namespace noise_sequence {

inline constexpr std::uint64_t Origin =
    0x7761'7665'6c6f'6f70;  // where the counter's walk starts: any constant
inline constexpr std::uint64_t Gamma = 0x9e37'79b9'7f4a'7c15;
inline constexpr std::uint64_t Mix1 = 0xbf58'476d'1ce4'e5b9;
inline constexpr std::uint64_t Mix2 = 0x94d0'49bb'1331'11eb;

// SplitMix64's output w: the source of numbers 2w and 2w + 1.
constexpr std::uint64_t Output(std::uint64_t w) {
  std::uint64_t z = Origin + (w + 1) * Gamma;
  z = (z ^ (z >> 30)) * Mix1;
  z = (z ^ (z >> 27)) * Mix2;
  return z ^ (z >> 31);
}

// Number n as its 24 bits m: the number is m * 2^-24.
constexpr std::uint32_t BitsAt(std::uint64_t n) {
  return static_cast<std::uint32_t>(Output(n >> 1) >> (n & 1 ? 32 : 0)) >> 8;
}

constexpr float NumberAt(std::uint64_t n) { return static_cast<float>(BitsAt(n)) * 0x1p-24f; }

}  // namespace noise_sequence
