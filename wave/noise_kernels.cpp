#include "wave/noise_kernels.h"

// GCC 12 takes the deliberately undefined vectors inside its AVX-512 intrinsics for uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

#include "wave/noise_sequence.h"
#include "wave/prefetch.h"

namespace {

using namespace noise_sequence;

// r * 0.8 for r = m * 2^-24 equals m * (0.8 * 2^-24) exactly (scaling by a power of two rounds
// nowhere), which saves converting through float.
constexpr double NumberTimesPoint8 = 0.8 * 0x1p-24;

// ToByte(byte * (0.2 + r * 0.8)) for the number r = bits * 2^-24. The product lies in [0, 255), so
// no clamping; __builtin_irint rounds in the current mode, half to even by default.
inline std::uint8_t Scale(std::uint8_t byte, std::uint32_t bits) {
  const double factor =
      0.2 + static_cast<double>(static_cast<std::int32_t>(bits)) * NumberTimesPoint8;
  return static_cast<std::uint8_t>(__builtin_irint(static_cast<double>(byte) * factor));
}

void NoisePlain(std::span<std::uint8_t> bytes, std::uint64_t n) {
  std::size_t k = 0;
  if (n % 2 == 1 && !bytes.empty()) bytes[k++] = Scale(bytes[0], BitsAt(n));
  for (; k + 2 <= bytes.size(); k += 2) {  // one output gives the numbers of two bytes
    const std::uint64_t z = Output((n + k) / 2);
    bytes[k] = Scale(bytes[k], static_cast<std::uint32_t>(z) >> 8);
    bytes[k + 1] = Scale(bytes[k + 1], static_cast<std::uint32_t>(z >> 32) >> 8);
  }
  if (k < bytes.size()) bytes[k] = Scale(bytes[k], BitsAt(n + k));
}

// The vector kernels start on an even number, so that each 64-bit lane holds one output and its
// two halves are the numbers of two neighbouring bytes: read as 32-bit lanes, the outputs are the
// numbers in byte order. The plain kernel does the odd first byte and the tail.

__attribute__((target("avx2"))) inline __m256i Wide4(std::uint64_t v) {
  return _mm256_set1_epi64x(static_cast<long long>(v));
}

__attribute__((target("avx512f"))) inline __m512i Wide8(std::uint64_t v) {
  return _mm512_set1_epi64(static_cast<long long>(v));
}

// x * m for 64-bit lanes with AVX2, which multiplies only 32 by 32 bits: the low product plus the
// two cross products moved up (the high product falls outside 64 bits).
__attribute__((target("avx2"))) inline __m256i MulLow64(__m256i x, __m256i m, __m256i mHigh) {
  const __m256i cross =
      _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), m), _mm256_mul_epu32(x, mHigh));
  return _mm256_add_epi64(_mm256_mul_epu32(x, m), _mm256_slli_epi64(cross, 32));
}

__attribute__((target("avx2"))) void NoiseAvx2(std::span<std::uint8_t> bytes, std::uint64_t n) {
  std::size_t k = std::min<std::size_t>(n % 2, bytes.size());
  NoisePlain(bytes.first(k), n);
  constexpr std::size_t Width = 8;  // bytes per step: four outputs
  const __m256i mix1 = Wide4(Mix1), mix1High = Wide4(Mix1 >> 32);
  const __m256i mix2 = Wide4(Mix2), mix2High = Wide4(Mix2 >> 32);
  const __m256i step = Wide4(4 * Gamma);
  const std::uint64_t first = Origin + ((n + k) / 2 + 1) * Gamma;
  __m256i state = _mm256_setr_epi64x(
      static_cast<long long>(first), static_cast<long long>(first + Gamma),
      static_cast<long long>(first + 2 * Gamma), static_cast<long long>(first + 3 * Gamma));
  const __m256d scale = _mm256_set1_pd(NumberTimesPoint8), fifth = _mm256_set1_pd(0.2);
  for (; k + Width <= bytes.size(); k += Width) {
    __m256i z = state;
    z = MulLow64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), mix1, mix1High);
    z = MulLow64(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), mix2, mix2High);
    z = _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
    state = _mm256_add_epi64(state, step);
    const __m256i bits = _mm256_srli_epi32(z, 8);  // eight numbers, in byte order

    std::uint8_t* at = bytes.data() + k;
    if (reinterpret_cast<std::uintptr_t>(at) % 64 < Width) PrefetchAhead(at);  // once a line
    const __m256i wideBytes =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
    __m128i scaled[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i b =
          half == 0 ? _mm256_castsi256_si128(wideBytes) : _mm256_extracti128_si256(wideBytes, 1);
      const __m128i m =
          half == 0 ? _mm256_castsi256_si128(bits) : _mm256_extracti128_si256(bits, 1);
      const __m256d factor = _mm256_add_pd(fifth, _mm256_mul_pd(_mm256_cvtepi32_pd(m), scale));
      scaled[half] = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(b), factor));
    }
    const __m128i words = _mm_packus_epi32(scaled[0], scaled[1]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(words, words));
  }
  NoisePlain(bytes.subspan(k), n + k);
}

// Byte permutes that move bytes between a vector of 16 bytes and vectors of eight doubles (VBMI):
// for 2^52 + b, byte b goes into the lowest byte of a double whose other bytes come from 2^52's
// bit pattern; for a result, 2^52 + r (or 2^60 + 256 r, whose lowest mantissa byte is r too)
// gives up its lowest byte. Even bytes in one vector of doubles, odd ones in the other.
struct NoisePermutes {
  alignas(64) std::uint8_t evenBytes[64], oddBytes[64], results[64];
  constexpr NoisePermutes() : evenBytes(), oddBytes(), results() {
    for (int lane = 0; lane < 8; ++lane) {
      for (int j = 0; j < 8; ++j) {  // index 64 on: the second source, the pattern of 2^52
        evenBytes[8 * lane + j] = static_cast<std::uint8_t>(j == 0 ? 2 * lane : 64 + 8 * lane + j);
        oddBytes[8 * lane + j] =
            static_cast<std::uint8_t>(j == 0 ? 2 * lane + 1 : 64 + 8 * lane + j);
      }
      results[2 * lane] = static_cast<std::uint8_t>(8 * lane);
      results[2 * lane + 1] = static_cast<std::uint8_t>(64 + 8 * lane);
    }
  }
};
constexpr NoisePermutes Permutes;

__attribute__((target("avx512f,avx512vbmi"))) inline __m512d BytesOver2To52(__m512i raw,
                                                                            __m512i permute,
                                                                            __m512i two52Bits) {
  return _mm512_castsi512_pd(_mm512_permutex2var_epi8(raw, permute, two52Bits));
}

// The exact computation of sixteen bytes from eight outputs z of the mixer, before its last step
// (z ^ (z >> 31), done here only where it matters). In each 64-bit lane the low half's number
// belongs to an even byte and the high half's to the odd byte after it, so the even and the odd
// bytes are computed in two vectors of eight doubles:
// - the even byte's number m is bits 8 to 31 of the last step's result, converted as the integer
//   256 m; the odd byte's is bits 40 to 63, which the last step leaves alone, converted as m 2^40.
//   Each is scaled by 0.8 2^-24 over its own power of two: exact scalings, which leave every
//   rounding of 0.2 + r * 0.8 as it was.
// - a byte b becomes the double 2^52 + b by a permute into 2^52's bit pattern, less 2^52.
// - the odd bytes take their factor times 256 (exact again), so that adding 2^60 rounds their
//   products, times 256, to a multiple of 256 just as adding 2^52 rounds the even ones to an
//   integer, half to even in both; the result is the lowest byte of each.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi"))) void NoiseExact16(
    __m512i z, std::uint8_t* at) {
  const __m512i evenNumber = Wide8(0xffff'ff00), oddNumber = Wide8(0xffff'ff00'0000'0000);
  const __m512i two52Bits = Wide8(0x4330'0000'0000'0000);
  const __m512d two52 = _mm512_set1_pd(0x1p52), two60 = _mm512_set1_pd(0x1p60);
  // (z ^ (z >> 31)) & evenNumber
  const __m512i evenBits = _mm512_ternarylogic_epi64(z, _mm512_srli_epi64(z, 31), evenNumber, 0x28);
  const __m512d evenNumbers = _mm512_cvtepu64_pd(evenBits);
  const __m512d oddNumbers = _mm512_cvtepu64_pd(_mm512_and_si512(z, oddNumber));
  const __m512d evenFactors = _mm512_add_pd(
      _mm512_set1_pd(0.2), _mm512_mul_pd(evenNumbers, _mm512_set1_pd(NumberTimesPoint8 * 0x1p-8)));
  const __m512d oddFactors =
      _mm512_add_pd(_mm512_set1_pd(0.2 * 256),
                    _mm512_mul_pd(oddNumbers, _mm512_set1_pd(NumberTimesPoint8 * 0x1p8 * 0x1p-40)));

  const __m512i raw = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  const __m512d even =
      _mm512_sub_pd(BytesOver2To52(raw, _mm512_load_si512(Permutes.evenBytes), two52Bits), two52);
  const __m512d odd =
      _mm512_sub_pd(BytesOver2To52(raw, _mm512_load_si512(Permutes.oddBytes), two52Bits), two52);
  const __m512d evenRounded = _mm512_add_pd(_mm512_mul_pd(even, evenFactors), two52);
  const __m512d oddRounded = _mm512_add_pd(_mm512_mul_pd(odd, oddFactors), two60);
  const __m512i out = _mm512_permutex2var_epi8(_mm512_castpd_si512(evenRounded),
                                               _mm512_load_si512(Permutes.results),
                                               _mm512_castpd_si512(oddRounded));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm512_castsi512_si128(out));
}

// Sixty-four bytes a step, in four quarters of sixteen, first in single precision, sixteen lanes at
// once: read as 32-bit lanes the outputs are the numbers in byte order. One multiply-add gives
// t = y + 0.5 + 2^-12 for the product y, whose floor is y rounded to the nearest integer unless y
// lies within 2^-12 of a half; the floor's fraction shows that, below 2^-11. t lies within 3e-5 of
// its value from the double product (the factor within 6e-8, times at most 255, plus t's own
// rounding of 7.6e-6), far less than 2^-12, so elsewhere both round alike. A quarter with a lane
// near a half (about one in a hundred) is done again exactly.
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi"))) void NoiseAvx512(
    std::span<std::uint8_t> bytes, std::uint64_t n) {
  std::size_t k = std::min<std::size_t>(n % 2, bytes.size());
  NoisePlain(bytes.first(k), n);
  constexpr int Quarters = 4;
  constexpr std::size_t Quarter = 16;  // bytes of eight outputs
  const __m512i mix1 = Wide8(Mix1), mix2 = Wide8(Mix2), step = Wide8(8 * Gamma);
  const __m512i lanes = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
  __m512i state = _mm512_add_epi64(Wide8(Origin + ((n + k) / 2 + 1) * Gamma),
                                   _mm512_mullo_epi64(lanes, Wide8(Gamma)));
  const __m512i numberBits = _mm512_set1_epi32(static_cast<int>(0xffff'ff00));
  const __m512 scale = _mm512_set1_ps(0.8f * 0x1p-32f), fifth = _mm512_set1_ps(0.2f);
  const __m512 pastHalf = _mm512_set1_ps(0.5f + 0x1p-12f), nearHalf = _mm512_set1_ps(0x1p-11f);
  // Packing four quarters' 32-bit results to bytes interleaves them by 128-bit lane: dword 4 L + q
  // holds quarter q's bytes 4 L to 4 L + 3. This puts each quarter's sixteen back together.
  const __m512i quartersInOrder =
      _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  for (; k + Quarters * Quarter <= bytes.size(); k += Quarters * Quarter) {
    std::uint8_t* const at = bytes.data() + k;
    PrefetchAhead(at);
    __m512i z[Quarters];
    __m512i rounded[Quarters];
    __mmask16 near[Quarters];
    for (int q = 0; q < Quarters; ++q) {
      z[q] = _mm512_mullo_epi64(_mm512_xor_si512(state, _mm512_srli_epi64(state, 30)), mix1);
      z[q] = _mm512_mullo_epi64(_mm512_xor_si512(z[q], _mm512_srli_epi64(z[q], 27)), mix2);
      state = _mm512_add_epi64(state, step);
      // 256 m in every 32-bit lane: (z ^ (z >> 31)) & numberBits. In the high halves z >> 31 has
      // only its lowest bit, which the mask drops.
      const __m512i bits =
          _mm512_ternarylogic_epi64(z[q], _mm512_srli_epi64(z[q], 31), numberBits, 0x28);
      const __m512 factors = _mm512_fmadd_ps(_mm512_cvtepu32_ps(bits), scale, fifth);
      const __m512i wideBytes =
          _mm512_cvtepu8_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + q * Quarter)));
      const __m512 t = _mm512_fmadd_ps(_mm512_cvtepi32_ps(wideBytes), factors, pastHalf);
      const __m512 fraction = _mm512_reduce_ps(t, _MM_FROUND_TO_NEG_INF);  // t less its floor
      near[q] = _mm512_cmp_ps_mask(fraction, nearHalf, _CMP_LT_OQ);
      rounded[q] = _mm512_cvttps_epi32(t);
    }
    if ((near[0] | near[1] | near[2] | near[3]) == 0) {
      const __m512i words = _mm512_packus_epi16(_mm512_packus_epi32(rounded[0], rounded[1]),
                                                _mm512_packus_epi32(rounded[2], rounded[3]));
      _mm512_storeu_si512(at, _mm512_permutexvar_epi32(quartersInOrder, words));
      continue;
    }
    for (int q = 0; q < Quarters; ++q) {
      std::uint8_t* const quarter = at + q * Quarter;
      if (near[q] != 0) {
        NoiseExact16(z[q], quarter);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(quarter), _mm512_cvtepi32_epi8(rounded[q]));
      }
    }
  }
  NoisePlain(bytes.subspan(k), n + k);
}

}  // namespace

void ApplyNoise(std::span<std::uint8_t> bytes, std::uint64_t firstNumber, VectorLevel level) {
  switch (level) {
    case VectorLevel::Avx512:
      return NoiseAvx512(bytes, firstNumber);
    case VectorLevel::Avx2:
      return NoiseAvx2(bytes, firstNumber);
    case VectorLevel::Plain:
      return WithPrefetch(bytes, [&](std::span<std::uint8_t> part) {
        NoisePlain(part, firstNumber + static_cast<std::size_t>(part.data() - bytes.data()));
      });
  }
}
