/*
 * Maps each distinct name to a fixed index in a list the caller owns, using an open-addressing
 * table of index-and-hash slots beside that list. The constructor sizes the table and places the
 * names already there. intern probes linearly from the hash's low bits, compares texts only when
 * the stored hashes agree, and grows the table before an insert would fill more than half of it.
 */
#include "json/name_interner.h"

#include "json/key_hash.h"

namespace vt::json {
namespace {

constexpr std::uint32_t kEmpty = 0xffffffffu;
constexpr std::size_t kInitialSlots = 64;

std::uint32_t hash_name(std::string_view name) {
  return static_cast<std::uint32_t>(key_hash(name));
}

}  // namespace

NameInterner::NameInterner(std::vector<std::string_view>& names) : names_(names) {
  std::size_t size = kInitialSlots;
  // Doubles from 64 until one more name still leaves half the slots free: 40 names need (41)*2 =
  // 82 slots, so 128.
  while ((names_.size() + 1) * 2 > size) {
    size *= 2;
  }
  slots_.assign(size, Slot{kEmpty, 0});
  for (std::uint32_t index = 0; index < names_.size(); ++index) {
    place({index, hash_name(names_[index])});
  }
}

std::uint32_t NameInterner::intern(std::string_view name) {
  if ((names_.size() + 1) * 2 > slots_.size()) {
    grow();
  }
  const std::uint32_t hash = hash_name(name);
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash & mask;
  while (slots_[slot].index != kEmpty) {
    if (slots_[slot].hash == hash && names_[slots_[slot].index] == name) {
      return slots_[slot].index;
    }
    slot = (slot + 1) & mask;
  }
  slots_[slot] = {static_cast<std::uint32_t>(names_.size()), hash};
  names_.push_back(name);
  return slots_[slot].index;
}

void NameInterner::place(Slot entry) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = entry.hash & mask;
  while (slots_[slot].index != kEmpty) {
    slot = (slot + 1) & mask;
  }
  slots_[slot] = entry;
}

void NameInterner::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.size() * 2, Slot{kEmpty, 0});
  for (const Slot& entry : old) {
    if (entry.index != kEmpty) {
      place(entry);
    }
  }
}

}  // namespace vt::json
