#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// Bytes ahead of the current position that a kernel asks the memory for. The hardware prefetchers
// stop at each 4 KiB page border and fall behind a loop that spends many instructions per byte:
// AddNoise over 256 MiB measured 0.56 ns a byte without this and 0.37 with it, the same as over
// bytes already in the cache. 2 KiB ahead and more measured alike.
inline constexpr std::size_t PrefetchDistance = 2048;

// Asks for the cache line PrefetchDistance bytes after `at`, for writing. A hint only: an address
// past the end of the image is fine (computed as an integer, so no pointer leaves its array).
inline void PrefetchAhead(const std::uint8_t* at) {
  __builtin_prefetch(
      reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + PrefetchDistance), 1);
}

// Calls work(part) on consecutive parts of `bytes` of a few cache lines each, having asked for the
// lines PrefetchDistance ahead of each part first: for loops that the compiler vectorises and that
// should not carry the request themselves.
template <class Work>
void WithPrefetch(std::span<std::uint8_t> bytes, Work&& work) {
  constexpr std::size_t Part = 256, Line = 64;
  for (std::size_t begin = 0; begin < bytes.size(); begin += Part) {
    for (std::size_t line = 0; line < Part; line += Line)
      PrefetchAhead(bytes.data() + begin + line);
    work(bytes.subspan(begin, std::min(Part, bytes.size() - begin)));
  }
}
