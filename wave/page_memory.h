#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// An anonymous memory mapping owned for its lifetime. Used instead of new[] for wave images because
// a load of hundreds of MiB is dominated by page faults: the mapping asks for transparent huge
// pages and leaves the bytes uninitialised (the file's bytes overwrite them at once).
class PageMemory {
 public:
  PageMemory() = default;
  explicit PageMemory(std::size_t size);  // throws std::bad_alloc when the mapping fails
  ~PageMemory();
  PageMemory(PageMemory&& other) noexcept;
  PageMemory& operator=(PageMemory&& other) noexcept;
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;

  std::span<std::uint8_t> bytes() const noexcept { return {data_, size_}; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};
