#include "json/name_interner.h"

#include "json/key_hash.h"

namespace vt::json {
namespace {

constexpr std::uint32_t kEmpty = 0xffffffffu;
constexpr std::size_t kInitialSlots = 64;

}  // namespace

NameInterner::NameInterner(std::vector<std::string_view>& names) : names_(names) {
  std::size_t size = kInitialSlots;
  while ((names_.size() + 1) * 2 > size) {
    size *= 2;
  }
  index_names(size);
}

std::uint32_t NameInterner::intern(std::string_view name) {
  if ((names_.size() + 1) * 2 > slots_.size()) {
    index_names(slots_.size() * 2);
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = key_hash(name) & mask;
  while (slots_[slot] != kEmpty) {
    if (names_[slots_[slot]] == name) {
      return slots_[slot];
    }
    slot = (slot + 1) & mask;
  }
  slots_[slot] = static_cast<std::uint32_t>(names_.size());
  names_.push_back(name);
  return slots_[slot];
}

void NameInterner::index_names(std::size_t size) {
  slots_.assign(size, kEmpty);
  const std::size_t mask = size - 1;
  for (std::uint32_t index = 0; index < names_.size(); ++index) {
    std::size_t slot = key_hash(names_[index]) & mask;
    while (slots_[slot] != kEmpty) {
      slot = (slot + 1) & mask;
    }
    slots_[slot] = index;
  }
}

}  // namespace vt::json
