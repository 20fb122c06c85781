#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

#include "wave/page_memory.h"
#include "wave/priority_inheriting_mutex.h"

// The bytes of one loaded wave image, read by the sound thread while the working thread edits them
// (the thread that carries out the user's actions one at a time, off the window's thread).
//
// The working thread is the only writer, helped for large edits by one helper thread that edits
// other bytes while the working thread waits for it (see split_edit.h). The working thread reads
// without locking (nobody else writes what it reads) and writes only inside EditRange or Store,
// which hold the lock of each 64 KiB chunk while writing it. The sound thread copies bytes out with
// CopyOut, under the same chunk locks. So there is no data race, no whole-buffer copy per edit, and
// no thread ever waits longer than one chunk's work.
// Lifetime is shared: whoever plays an image keeps its SharedBytes alive, so a new load never
// releases storage that is still being played.
class SharedBytes {
 public:
  static constexpr std::size_t ChunkSize = std::size_t{64} * 1024;

  // size bytes, uninitialised, read from the file `fileName` (empty: from no file); throws
  // std::bad_alloc when memory cannot be had.
  explicit SharedBytes(std::size_t size, std::string fileName = {});
  SharedBytes(const SharedBytes&) = delete;
  SharedBytes& operator=(const SharedBytes&) = delete;

  std::size_t size() const noexcept { return memory_.bytes().size(); }
  bool empty() const noexcept { return size() == 0; }
  // The name of the file the bytes were read from, as it was given to the load.
  const std::string& fileName() const noexcept { return fileName_; }

  // Working thread, or the helper while it works for the working thread: the current bytes, for
  // reading bytes that no other thread is editing meanwhile.
  std::span<const std::uint8_t> bytes() const noexcept { return memory_.bytes(); }

  // For filling a new image before it is shared with anyone (a load): no locks are taken.
  std::span<std::uint8_t> unshared_bytes() noexcept { return memory_.bytes(); }

  // Working thread, or the helper on bytes the working thread leaves alone meanwhile: calls
  // edit(first, part) for consecutive parts covering [begin, end) in ascending order, part being
  // the writable bytes from index first on, each within one chunk and written under that chunk's
  // lock. edit may read any byte that no other thread is editing through bytes() meanwhile.
  template <class Edit>
  void EditRange(std::size_t begin, std::size_t end, Edit&& edit) {
    end = std::min(end, size());
    const std::span<std::uint8_t> all = memory_.bytes();
    while (begin < end) {
      const std::size_t chunk = begin / ChunkSize;
      const std::size_t partEnd = std::min(end, (chunk + 1) * ChunkSize);
      std::lock_guard lock(locks_[chunk]);
      edit(begin, all.subspan(begin, partEnd - begin));
      begin = partEnd;
    }
  }

  // Working thread: writes one byte under its chunk's lock.
  void Store(std::size_t index, std::uint8_t value);

  // Any thread: copies bytes [offset, offset + out.size()) into out under the chunk locks.
  // The range must lie inside the image.
  void CopyOut(std::size_t offset, std::span<std::uint8_t> out) const;

 private:
  PageMemory memory_;
  std::unique_ptr<PriorityInheritingMutex[]> locks_;  // the sound thread waits on these
  std::string fileName_;
};

// All the sound thread holds of an image: it keeps the bytes alive and can only copy them out under
// the chunk locks. The working thread's unlocked reads (bytes()) are out of its reach.
class SharedBytesReader {
 public:
  explicit SharedBytesReader(std::shared_ptr<const SharedBytes> bytes) : bytes_(std::move(bytes)) {}

  std::size_t size() const noexcept { return bytes_->size(); }
  void CopyOut(std::size_t offset, std::span<std::uint8_t> out) const {
    bytes_->CopyOut(offset, out);
  }

 private:
  std::shared_ptr<const SharedBytes> bytes_;
};
