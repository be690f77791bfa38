/*
 * Carves aligned byte runs from the newest block and starts a fresh block when a request and its
 * padding do not fit; blocks live in blocks_ until the arena is destroyed.
 */
#include "liquid/arena.h"

#include <algorithm>
#include <cstdint>

namespace vt::liquid {

namespace {
constexpr std::size_t kBlockSize = 16 * 1024;
}

void* Arena::allocate(std::size_t size, std::size_t align) {
  std::size_t padding = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || padding + size > left_) {
    // A request larger than a standard block gets a block of size + align bytes, which holds it
    // after any padding the new block's address needs.
    const std::size_t block = std::max(kBlockSize, size + align);
    // Not value-initialized: every byte is written before it is read.
    blocks_.emplace_back(new std::byte[block]);
    next_ = blocks_.back().get();
    left_ = block;
    padding = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  }
  std::byte* out = next_ + padding;
  next_ = out + size;
  left_ -= padding + size;
  return out;
}

}  // namespace vt::liquid
