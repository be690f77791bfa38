// Storage for parser result trees. A tree is built and released once per token, and most of its
// allocations are small (the two records and short texts); a per-thread cache of small blocks
// spares the general allocator that round trip. Each block is still its own allocation.
#pragma once

#include <cstddef>

namespace vt::capi {

// Sizes up to this many bytes share one block size and pass through the cache.
inline constexpr std::size_t kSmallBlockSize = 64;

// Never NULL; ends the process when memory is exhausted.
void* allocate_block(std::size_t size);

// `size` is the size asked for when the block was allocated; NULL is ignored.
void release_block(void* block, std::size_t size) noexcept;

}  // namespace vt::capi
