/*
 * Owns an anonymous private read-write mapping for PageMemory and unmaps it on destruction. A move
 * hands the mapping over and leaves the source empty, so one object unmaps it.
 */
#include "wave/page_memory.h"

#include <sys/mman.h>

#include <new>
#include <utility>

PageMemory::PageMemory(std::size_t size) : size_(size) {
  // A zero size maps nothing: data_ stays null, bytes() is empty and the destructor skips munmap.
  if (size == 0) return;
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  // Only a hint: without huge pages the memory works the same, only its first touch is slower.
  (void)madvise(mapping, size, MADV_HUGEPAGE);
  data_ = static_cast<std::uint8_t*>(mapping);
}

PageMemory::~PageMemory() {
  if (data_ != nullptr) munmap(data_, size_);
}

PageMemory::PageMemory(PageMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageMemory& PageMemory::operator=(PageMemory&& other) noexcept {
  if (this != &other) {
    // Moving the old mapping into a local unmaps it when the local dies, before other's is taken.
    PageMemory old(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}
