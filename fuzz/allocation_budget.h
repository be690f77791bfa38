// A memory budget for the engine fuzz targets' renders. A small template may ask for more memory
// than the fuzzer grants (nested loops that write a gigabyte); a host then ends as the run-time
// reports exhaustion, which says nothing about the code. Inside a RenderBudget the global
// allocation functions count live bytes and throw std::bad_alloc past the budget, so such a render
// ends as if memory ran out early, and the sanitizers still check that the unwinding releases
// everything. Include this header in exactly one file of a fuzz program: it replaces the global
// operator new and delete.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace vt::fuzz {

inline thread_local bool budget_active = false;
inline thread_local long long budget_live_bytes = 0;

// Far below the fuzzer's 2 GiB resident limit, far above any render worth fuzzing.
constexpr long long kRenderBudgetBytes = 128ll << 20;

class RenderBudget {
 public:
  RenderBudget() {
    budget_active = true;
    budget_live_bytes = 0;
  }
  ~RenderBudget() { budget_active = false; }
  RenderBudget(const RenderBudget&) = delete;
  RenderBudget& operator=(const RenderBudget&) = delete;
};

// Runs `render` under a budget; false when it ran out of the budget.
template <class Render>
bool render_within_budget(Render render) {
  try {
    RenderBudget budget;
    render();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace vt::fuzz

void* operator new(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  if (vt::fuzz::budget_active) {
    vt::fuzz::budget_live_bytes += static_cast<long long>(malloc_usable_size(memory));
    if (vt::fuzz::budget_live_bytes > vt::fuzz::kRenderBudgetBytes) {
      vt::fuzz::budget_live_bytes -= static_cast<long long>(malloc_usable_size(memory));
      std::free(memory);
      throw std::bad_alloc();
    }
  }
  return memory;
}

void* operator new[](std::size_t size) {
  return operator new(size);
}

void operator delete(void* memory) noexcept {
  if (memory != nullptr && vt::fuzz::budget_active) {
    vt::fuzz::budget_live_bytes -= static_cast<long long>(malloc_usable_size(memory));
  }
  std::free(memory);
}

void operator delete[](void* memory) noexcept {
  operator delete(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
  operator delete(memory);
}

void operator delete[](void* memory, std::size_t) noexcept {
  operator delete(memory);
}

// The remaining forms, so that no block is made by one family of functions and released by
// another (the sanitizer reports such a mismatch).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return operator new(size, std::nothrow);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept {
  operator delete(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  operator delete(memory);
}

void* operator new(std::size_t size, std::align_val_t alignment) {
  const std::size_t align = static_cast<std::size_t>(alignment);
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* memory = std::aligned_alloc(align, rounded == 0 ? align : rounded)) {
    return memory;
  }
  throw std::bad_alloc();
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
  return operator new(size, alignment);
}

void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return operator new(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return operator new(size, alignment, std::nothrow);
}

void operator delete(void* memory, std::align_val_t) noexcept {
  std::free(memory);
}

void operator delete[](void* memory, std::align_val_t) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}

void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}

void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}

void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
