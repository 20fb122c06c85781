#include "wave/volume_kernels.h"

// GCC 12 takes the deliberately undefined vectors inside its AVX-512 intrinsics for uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include <cstddef>

#include "wave/prefetch.h"

// Table lookups in registers. The processor has no byte gather, and one load per byte from a table
// in memory runs at a few times the memory's speed; a byte shuffle looks up a whole vector at once.

namespace {

void MapPlain(std::span<std::uint8_t> bytes, const ByteTable& table) {
  for (std::uint8_t& b : bytes) b = table[b];
}

// Sixteen 16-entry slices, one shuffle each. Slice i must answer only for bytes whose high nibble
// is i: (b - 16 i) + 0x70, saturating, has its top bit clear exactly then, and a shuffle index with
// the top bit set gives 0, so the sixteen answers can be or-ed together.
__attribute__((target("avx2"))) void MapAvx2(std::span<std::uint8_t> bytes,
                                             const ByteTable& table) {
  __m256i slices[16];
  for (int i = 0; i < 16; ++i) {
    slices[i] = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data() + 16 * i)));
  }
  const __m256i sixteen = _mm256_set1_epi8(16), bias = _mm256_set1_epi8(0x70);
  constexpr std::size_t Width = 32;
  std::size_t k = 0;
  for (; k + Width <= bytes.size(); k += Width) {
    if (reinterpret_cast<std::uintptr_t>(bytes.data() + k) % 64 < Width)
      PrefetchAhead(bytes.data() + k);
    auto* at = reinterpret_cast<__m256i*>(bytes.data() + k);
    __m256i index = _mm256_loadu_si256(at);
    __m256i result = _mm256_setzero_si256();
    for (int i = 0; i < 16; ++i) {
      result =
          _mm256_or_si256(result, _mm256_shuffle_epi8(slices[i], _mm256_adds_epu8(index, bias)));
      index = _mm256_sub_epi8(index, sixteen);
    }
    _mm256_storeu_si256(at, result);
  }
  MapPlain(bytes.subspan(k), table);
}

// Two 128-entry permutes, one for each half of the table, and the byte's top bit picking between
// them: four instructions for 64 bytes.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapAvx512(std::span<std::uint8_t> bytes,
                                                                      const ByteTable& table) {
  const __m512i t0 = _mm512_loadu_si512(table.data()), t1 = _mm512_loadu_si512(table.data() + 64);
  const __m512i t2 = _mm512_loadu_si512(table.data() + 128),
                t3 = _mm512_loadu_si512(table.data() + 192);
  constexpr std::size_t Width = 64;
  std::size_t k = 0;
  for (; k + Width <= bytes.size(); k += Width) {
    PrefetchAhead(bytes.data() + k);
    void* at = bytes.data() + k;
    const __m512i index = _mm512_loadu_si512(at);
    const __m512i low = _mm512_permutex2var_epi8(t0, index, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, index, t3);
    _mm512_storeu_si512(at, _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high));
  }
  MapPlain(bytes.subspan(k), table);
}

}  // namespace

void MapBytes(std::span<std::uint8_t> bytes, const ByteTable& table, VectorLevel level) {
  switch (level) {
    case VectorLevel::Avx512:
      return MapAvx512(bytes, table);
    case VectorLevel::Avx2:
      return MapAvx2(bytes, table);
    case VectorLevel::Plain:
      return WithPrefetch(bytes, [&table](std::span<std::uint8_t> part) { MapPlain(part, table); });
  }
}
