#include "jinja/bindings.h"

#include "json/key_hash.h"

namespace vt::jinja {

Bindings::Bindings(std::size_t name_count)
    : newest_(name_count, kNone), oldest_(name_count, kNone) {
  entries_.reserve(64);
}

void Bindings::push(std::uint32_t name, Value value) {
  const std::size_t position = entries_.size();
  entries_.push_back({name, newest_[name], std::move(value)});
  if (newest_[name] == kNone) {
    oldest_[name] = position;
  }
  newest_[name] = position;
}

void Bindings::truncate(std::size_t size) {
  while (entries_.size() > size) {
    const Entry& last = entries_.back();
    newest_[last.name] = last.older;
    if (last.older == kNone) {
      oldest_[last.name] = kNone;
    }
    entries_.pop_back();
  }
}

namespace {

// Closures up to this size are searched linearly.
constexpr std::size_t kLinearSearchLimit = 8;

// Multiply-shift hashing of name indexes with a multiplier drawn per process: a template cannot
// pick names whose indexes collide in the table.
std::size_t slot_of(std::uint32_t name, std::size_t mask) {
  static const std::uint64_t multiplier = json::key_hash("jinja closure slots") | 1;
  return static_cast<std::size_t>((name * multiplier) >> 32) & mask;
}

}  // namespace

std::ptrdiff_t Closure::position_of(std::uint32_t name) const {
  if (index_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].name == name) {
        return static_cast<std::ptrdiff_t>(i);
      }
    }
    return -1;
  }
  const std::size_t mask = index_.size() - 1;
  for (std::size_t slot = slot_of(name, mask);; slot = (slot + 1) & mask) {
    const std::uint32_t stored = index_[slot];
    if (stored == 0) {
      return -1;
    }
    if (entries_[stored - 1].name == name) {
      return static_cast<std::ptrdiff_t>(stored - 1);
    }
  }
}

void Closure::rebuild_index() {
  std::size_t capacity = 16;
  while (capacity < entries_.size() * 2) {
    capacity *= 2;
  }
  index_.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = slot_of(entries_[i].name, mask);
    while (index_[slot] != 0) {
      slot = (slot + 1) & mask;
    }
    index_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

void Closure::set(std::uint32_t name, const Value& value) {
  const std::ptrdiff_t position = position_of(name);
  if (position >= 0) {
    entries_[static_cast<std::size_t>(position)].value = value;
    return;
  }
  entries_.push_back({name, value});
  if (entries_.size() > kLinearSearchLimit && entries_.size() * 2 > index_.size()) {
    rebuild_index();
  } else if (!index_.empty()) {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = slot_of(name, mask);
    while (index_[slot] != 0) {
      slot = (slot + 1) & mask;
    }
    index_[slot] = static_cast<std::uint32_t>(entries_.size());
  }
}

const Value* Closure::find(std::uint32_t name) const {
  const std::ptrdiff_t position = position_of(name);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].value;
}

}  // namespace vt::jinja
