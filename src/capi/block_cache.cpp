#include "capi/block_cache.h"

#include <cstdlib>

#include "capi/boundary.h"

namespace vt::capi {
namespace {

// Under AddressSanitizer every block goes back to the allocator, so that a use of a released tree
// is caught.
// GCC names the sanitizer with a macro, Clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VT_ADDRESS_SANITIZER)
constexpr bool kCacheBlocks = false;
#else
constexpr bool kCacheBlocks = true;
#endif

class BlockCache {
 public:
  ~BlockCache() {
    for (std::size_t i = 0; i < count_; ++i)
      std::free(blocks_[i]);
    count_ = 0;
    closed_ = true;
  }

  void* take() noexcept { return count_ == 0 ? nullptr : blocks_[--count_]; }

  bool keep(void* block) noexcept {
    if (closed_ || count_ == kCapacity)
      return false;
    blocks_[count_++] = block;
    return true;
  }

 private:
  static constexpr std::size_t kCapacity = 32;
  void* blocks_[kCapacity];
  std::size_t count_ = 0;
  // Released trees that outlive the thread's cache go straight back to the allocator.
  bool closed_ = false;
};

thread_local BlockCache cache;

}  // namespace

void* allocate_block(std::size_t size) {
  void* block = nullptr;
  if (kCacheBlocks && size <= kSmallBlockSize) {
    block = cache.take();
    if (block == nullptr)
      block = std::malloc(kSmallBlockSize);
  } else {
    block = std::malloc(size);
  }
  if (block == nullptr)
    out_of_memory();
  return block;
}

void release_block(void* block, std::size_t size) noexcept {
  if (block == nullptr)
    return;
  if (kCacheBlocks && size <= kSmallBlockSize && cache.keep(block))
    return;
  std::free(block);
}

}  // namespace vt::capi
