/*
 * Keeps the two variable stores. Bindings pushes entries onto one vector and links each to the
 * previous entry of the same name, so push and truncate keep every name's newest and oldest
 * positions current in constant time. Closure holds one entry per name, searched linearly while
 * small and through a hashed position index once it grows past kLinearSearchLimit entries.
 */
#include "jinja/bindings.h"

#include "json/key_hash.h"

namespace vt::jinja {

Bindings::Bindings(std::size_t name_count)
    : newest_(name_count, kNone), oldest_(name_count, kNone) {
  entries_.reserve(64);
}

// `name` must be below the name_count given to the constructor. Example: pushing name 5 at
// positions 0 and 3 gives entry 3 an older link of 0, newest_[5] = 3, while oldest_[5] stays 0.
void Bindings::push(std::uint32_t name, Value value) {
  const std::size_t position = entries_.size();
  entries_.push_back({name, newest_[name], std::move(value)});
  if (newest_[name] == kNone) {
    oldest_[name] = position;
  }
  newest_[name] = position;
}

void Bindings::truncate(std::size_t size) {
  // Pops newest first, so each popped entry's older link is exactly that name's previous newest
  // binding; a size at or above the current one changes nothing.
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
std::uint64_t slot_hash(std::uint32_t name) {
  // The multiplier is computed once per process and OR-ing in 1 makes it odd; the 64-bit product
  // wraps and bits 32 to 63 of it are the hash.
  static const std::uint64_t multiplier = json::key_hash("jinja closure slots") | 1;
  return (name * multiplier) >> 32;
}

}  // namespace

std::ptrdiff_t Closure::position_of(std::uint32_t name) const {
  // An empty index means the closure is still searched linearly; -1 marks an absent name.
  if (index_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].name == name) {
        return static_cast<std::ptrdiff_t>(i);
      }
    }
    return -1;
  }
  return index_.find(slot_hash(name),
                     [&](std::size_t position) { return entries_[position].name == name; });
}

void Closure::rebuild_index() {
  index_.reset(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    index_.add(slot_hash(entries_[i].name), i);
  }
}

// A name already present has its value replaced in place, so each name appears at most once. A new
// entry triggers a full rebuild when there are more than kLinearSearchLimit entries and the index
// reports itself too small, and is otherwise added to an index that already exists.
void Closure::set(std::uint32_t name, const Value& value) {
  const std::ptrdiff_t position = position_of(name);
  if (position >= 0) {
    entries_[static_cast<std::size_t>(position)].value = value;
    return;
  }
  entries_.push_back({name, value});
  if (entries_.size() > kLinearSearchLimit && index_.too_small_for(entries_.size())) {
    rebuild_index();
  } else if (!index_.empty()) {
    index_.add(slot_hash(name), entries_.size() - 1);
  }
}

const Value* Closure::find(std::uint32_t name) const {
  const std::ptrdiff_t position = position_of(name);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].value;
}

}  // namespace vt::jinja
