// Variables of a render: the stack of bindings that scopes push and pop, and the copies of them
// that macros keep. Names are the program's interned name indexes; every lookup is constant time,
// however many variables a template sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jinja/value.h"
#include "util/position_index.h"

namespace vt::jinja {

// Bindings in the order they were made; a scope is a position in it, and leaving the scope cuts
// the stack back to that position. Each name keeps a chain through its bindings, newest first, so
// its newest and oldest bindings are found at once.
class Bindings {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit Bindings(std::size_t name_count);

  std::size_t size() const { return entries_.size(); }
  std::uint32_t name_at(std::size_t index) const { return entries_[index].name; }
  const Value& value_at(std::size_t index) const { return entries_[index].value; }

  // Position of the newest binding of `name`, or kNone.
  std::size_t newest(std::uint32_t name) const { return newest_[name]; }
  // Position of the oldest binding of `name`, or kNone.
  std::size_t oldest(std::uint32_t name) const { return oldest_[name]; }
  Value& at(std::size_t index) { return entries_[index].value; }

  void push(std::uint32_t name, Value value);
  // Drops every binding from position `size` on.
  void truncate(std::size_t size);

 private:
  struct Entry {
    std::uint32_t name;
    std::size_t older;  // the previous binding of the same name, or kNone
    Value value;
  };

  std::vector<Entry> entries_;
  std::vector<std::size_t> newest_;
  std::vector<std::size_t> oldest_;
};

// The variables a macro saw where it was defined, one value per name (the innermost one).
class Closure {
 public:
  Closure() = default;
  // Adds `value` under `name`, replacing an earlier value of that name.
  void set(std::uint32_t name, const Value& value);
  const Value* find(std::uint32_t name) const;

  std::size_t size() const { return entries_.size(); }
  std::uint32_t name_at(std::size_t index) const { return entries_[index].name; }
  const Value& value_at(std::size_t index) const { return entries_[index].value; }

 private:
  struct Entry {
    std::uint32_t name;
    Value value;
  };

  std::ptrdiff_t position_of(std::uint32_t name) const;
  void rebuild_index();

  std::vector<Entry> entries_;
  // Entry positions by name, once the closure is past a handful of names; empty before.
  PositionIndex index_;
};

}  // namespace vt::jinja
