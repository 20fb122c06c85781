#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// The random numbers of AddNoise: single-precision values uniformly spread over [0, 1).
//
// Streams (16) interleaved xoshiro128+ generators (Blackman and Vigna), read as one sequence:
// number j comes from stream j mod Streams. Interleaving lets a whole block of numbers be computed
// in vector lanes, while the sequence stays one sequence that carries on from call to call, even
// when a call stops in the middle of a block. Each number is the generator's top 24 bits times
// 2^-24, which a float holds exactly, so it is never rounded up to 1.
class NoiseGenerator {
 public:
  static constexpr std::size_t Streams = 16;

  // Always the same starting state, never set from outside: every run hears the same noise.
  constexpr NoiseGenerator();

  // A generator whose first block is the given numbers, as their 24 bits (for checking what is done
  // with chosen numbers).
  static constexpr NoiseGenerator GivingFirst(std::span<const std::uint32_t, Streams> bits) {
    NoiseGenerator generator;
    for (std::size_t s = 0; s < Streams; ++s) {
      generator.a_[s] = bits[s] << 8;
      generator.d_[s] = 0;
    }
    return generator;
  }

  // The next number of the sequence.
  constexpr float Next() { return static_cast<float>(NextBits()) * 0x1p-24f; }

  // The next number as its 24 bits m: the number is m * 2^-24.
  constexpr std::uint32_t NextBits() {
    const std::size_t s = next_;
    next_ = (next_ + 1) % Streams;
    return Step(s) >> 8;
  }

  // Whether the next number is the first of a block (one from every stream, in stream order).
  constexpr bool AtBlockStart() const { return next_ == 0; }

  // The next block of Streams numbers as their 24 bits, stream 0 first; only at a block start. A
  // plain loop over the lanes, so that the compiler keeps each lane in a vector register.
  constexpr void NextBlockBits(std::span<std::uint32_t, Streams> out) {
    for (std::size_t s = 0; s < Streams; ++s) out[s] = Step(s) >> 8;
  }

  friend constexpr bool operator==(const NoiseGenerator&, const NoiseGenerator&) = default;

 private:
  static constexpr std::uint32_t Rotl(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

  // One xoshiro128+ step of stream s: its output, then the state moves on.
  constexpr std::uint32_t Step(std::size_t s) {
    const std::uint32_t result = a_[s] + d_[s];
    const std::uint32_t t = b_[s] << 9;
    c_[s] ^= a_[s];
    d_[s] ^= b_[s];
    b_[s] ^= c_[s];
    a_[s] ^= d_[s];
    c_[s] ^= t;
    d_[s] = Rotl(d_[s], 11);
    return result;
  }

  // The four state words of every stream, one array per word, so that a block is a vector step.
  std::array<std::uint32_t, Streams> a_{}, b_{}, c_{}, d_{};
  std::size_t next_ = 0;  // the stream that gives the next number
};

// The starting state: SplitMix64 (the usual way to fill xoshiro's state) run from a fixed constant,
// two 64-bit outputs per stream. SplitMix64 never gives four zero words, which xoshiro must avoid.
constexpr NoiseGenerator::NoiseGenerator() {
  std::uint64_t x = 0x7761'7665'6c6f'6f70;  // any fixed constant: the bytes of "waveloop"
  auto splitMix64 = [&x] {
    std::uint64_t z = (x += 0x9e37'79b9'7f4a'7c15);
    z = (z ^ (z >> 30)) * 0xbf58'476d'1ce4'e5b9;
    z = (z ^ (z >> 27)) * 0x94d0'49bb'1331'11eb;
    return z ^ (z >> 31);
  };
  for (std::size_t s = 0; s < Streams; ++s) {
    const std::uint64_t first = splitMix64();
    const std::uint64_t second = splitMix64();
    a_[s] = static_cast<std::uint32_t>(first);
    b_[s] = static_cast<std::uint32_t>(first >> 32);
    c_[s] = static_cast<std::uint32_t>(second);
    d_[s] = static_cast<std::uint32_t>(second >> 32);
  }
}

// The generator AddNoise draws from, in its current state (a copy: for checking AddNoise against a
// plain loop over the same numbers).
NoiseGenerator CurrentNoiseGenerator();
