// An open-addressing index over the positions of an insertion-ordered list of keyed entries (JSON
// objects, template mappings, name tables). The list keeps the keys and the caller compares them;
// the index keeps positions by hash, at most half full, so a lookup or an insertion costs the same
// however long the list grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vt {

class PositionIndex {
 public:
  // An empty table sized for `count` entries: 16 slots or more, a power of two, at most half full.
  void reset(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2) {
      capacity *= 2;
    }
    slots_.assign(capacity, 0);
  }

  // Whether no table has been made yet (owners search small lists without one).
  bool empty() const { return slots_.empty(); }

  // Whether `count` entries would fill the table past half.
  bool too_small_for(std::size_t count) const { return count * 2 > slots_.size(); }

  // The position stored under `hash` whose entry `is_key(position)` accepts, or -1.
  template <class IsKey>
  std::ptrdiff_t find(std::uint64_t hash, IsKey is_key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t stored = slots_[slot];
      if (stored == 0) {
        return -1;
      }
      if (is_key(stored - 1)) {
        return static_cast<std::ptrdiff_t>(stored - 1);
      }
    }
  }

  // Stores `position` under `hash`, unless `is_key` accepts an entry already stored there: then
  // nothing is stored and the result is false. The table must have room (see too_small_for).
  template <class IsKey>
  bool add(std::uint64_t hash, std::size_t position, IsKey is_key) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash & mask;
    while (slots_[slot] != 0) {
      if (is_key(slots_[slot] - 1)) {
        return false;
      }
      slot = (slot + 1) & mask;
    }
    slots_[slot] = static_cast<std::uint32_t>(position + 1);
    return true;
  }

  // Stores `position`, whose key is known not to be stored yet.
  void add(std::uint64_t hash, std::size_t position) {
    add(hash, position, [](std::size_t) { return false; });
  }

 private:
  // Entry positions plus one; 0 marks a free slot.
  std::vector<std::uint32_t> slots_;
};

}  // namespace vt
