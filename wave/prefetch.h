#pragma once

#include <cstddef>
#include <cstdint>

// Bytes ahead of the current position that a kernel asks the memory for. The hardware prefetchers
// stop at each 4 KiB page border and fall behind a loop that spends many instructions per byte:
// AddNoise over 256 MiB measured 0.56 ns a byte without this and 0.37 with it, the same as over
// bytes already in the cache. 2 KiB ahead and more measured alike.
inline constexpr std::size_t PrefetchDistance = 2048;

// Asks for the cache line PrefetchDistance bytes after `at`, for writing. A hint only: an address
// past the end of the image is fine (computed as an integer, so no pointer leaves its array).
inline void PrefetchAhead(const std::uint8_t* at) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(at) + PrefetchDistance), 1);
}
