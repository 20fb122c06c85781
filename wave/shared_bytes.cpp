/*
 * Builds the image with one lock per 64 KiB chunk and does the locked one-byte write and the
 * chunked, locked copy out.
 */
#include "wave/shared_bytes.h"

#include <cassert>
#include <cstring>
#include <utility>

// The lock count rounds up, so 65537 bytes get two locks and zero bytes get none.
SharedBytes::SharedBytes(std::size_t size, std::string fileName)
    : memory_(size),
      locks_(std::make_unique<PriorityInheritingMutex[]>((size + ChunkSize - 1) / ChunkSize)),
      fileName_(std::move(fileName)) {}

void SharedBytes::Store(std::size_t index, std::uint8_t value) {
  EditRange(index, index + 1,
            [value](std::size_t, std::span<std::uint8_t> part) { part[0] = value; });
}

void SharedBytes::CopyOut(std::size_t offset, std::span<std::uint8_t> out) const {
  assert(offset <= size() && out.size() <= size() - offset);
  const std::uint8_t* all = memory_.bytes().data();
  std::size_t done = 0;
  while (done < out.size()) {
    const std::size_t at = offset + done;
    const std::size_t chunk = at / ChunkSize;
    // count stops at the chunk's end so each memcpy holds one lock: copying 10 bytes from 65530
    // copies 6, then 4.
    const std::size_t count = std::min(out.size() - done, (chunk + 1) * ChunkSize - at);
    std::lock_guard lock(locks_[chunk]);
    std::memcpy(out.data() + done, all + at, count);
    done += count;
  }
}
