// The variables of one render: loop variables, assigned values, counters and the globals, and
// the evaluation of expressions against them.
#pragma once

#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "json/value.h"
#include "liquid/ast.h"
#include "liquid/error.h"
#include "liquid/value.h"

namespace vt::liquid {

// Why a lookup found nothing: the root variable (segment npos) or a step of its path.
struct Missing {
  const Expr* expr;
  std::size_t segment;
  Value key;
};

using Lookup = std::expected<Value, Missing>;

// "Unknown variable" or "Unknown index", with what was asked for.
Error missing_error(const Missing& missing);

class Scope {
 public:
  Scope(std::size_t slot_count, const json::Object& globals)
      : globals_(globals), slots_(slot_count) {}

  // The value of an expression, or why there is none.
  Lookup lookup(const Expr& expr);
  // The same with absence as an error.
  std::expected<Value, Error> value(const Expr& expr) {
    Lookup found = lookup(expr);
    if (!found) {
      return std::unexpected(missing_error(found.error()));
    }
    return std::move(*found);
  }

  // `assign` and `capture`.
  void assign(std::uint32_t slot, Value value) {
    slots_[slot].assigned = std::move(value);
    slots_[slot].has_assigned = true;
  }

  // The counter of `increment` and `decrement`, which starts at 0.
  std::int64_t& counter(std::uint32_t slot) {
    slots_[slot].has_counter = true;
    return slots_[slot].counter;
  }

  // What a loop-local variable hid, for `restore`.
  struct Saved {
    Value value;
    bool present;
  };
  Saved set_local(std::uint32_t slot, Value value) {
    Slot& s = slots_[slot];
    Saved saved{std::move(s.local), s.has_local};
    s.local = std::move(value);
    s.has_local = true;
    return saved;
  }
  // The next item of a loop whose variable `set_local` has set.
  void next_item(std::uint32_t slot, Value value) { slots_[slot].local = std::move(value); }
  void restore(std::uint32_t slot, Saved saved) {
    slots_[slot].local = std::move(saved.value);
    slots_[slot].has_local = saved.present;
  }

 private:
  // Loop variables shadow assigned ones, which shadow counters, which shadow the globals; the
  // global is looked up once per render.
  struct Slot {
    Value local;
    Value assigned;
    const json::Value* global = nullptr;
    std::int64_t counter = 0;
    bool has_local = false;
    bool has_assigned = false;
    bool has_counter = false;
    bool global_known = false;
  };

  const json::Object& globals_;
  std::vector<Slot> slots_;
};

}  // namespace vt::liquid
