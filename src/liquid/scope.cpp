#include "liquid/scope.h"

#include <optional>
#include <string>
#include <string_view>

#include "liquid/filter_support.h"
#include "liquid/loop_state.h"
#include "liquid/number.h"
#include "util/try.h"

namespace vt::liquid {

namespace {

// A member of any value: object members, `size` and `first` (the first [key, value] pair) of
// objects, `size`, `first` and `last` of sequences, `size` of texts, the members of loops, and
// items of sequences by index (negative from the end).
std::optional<Value> member(const Value& target, const Value& key) {
  if (key.kind() == Value::Kind::String) {
    const std::string_view name = key.as_text();
    switch (target.kind()) {
      case Value::Kind::Object:
        if (const json::Value* found = target.as_object().find(name)) {
          return Value::borrow(*found);
        }
        if (name == "size") {
          return Value::integer(static_cast<std::int64_t>(target.as_object().size()));
        }
        // An empty object has no first pair: the member is absent.
        if (name == "first" && !target.as_object().empty()) {
          return target.entry(0);
        }
        return std::nullopt;
      case Value::Kind::Loop:
        return loop_member(target.as_loop(), name);
      case Value::Kind::Array:
      case Value::Kind::Range:
        if (name == "size") {
          return count_value(target.length());
        }
        if (name == "first" || name == "last") {
          const Count n = target.length();
          if (n == 0) {
            return Value();
          }
          return target.at(name == "first" ? 0 : n - 1);
        }
        return std::nullopt;
      case Value::Kind::String:
        if (name == "size") {
          return Value::integer(static_cast<std::int64_t>(utf8_length(target.as_text())));
        }
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }
  if (key.kind() == Value::Kind::Int && target.is_sequence()) {
    const Count n = target.length();
    const std::int64_t i = key.as_int();
    // Negative indices count from the end; the magnitude of INT64_MIN fits 64 unsigned bits.
    const Count index =
        i >= 0 ? static_cast<Count>(i) : n - (std::uint64_t{0} - static_cast<std::uint64_t>(i));
    if (index >= n) {
      return std::nullopt;
    }
    return target.at(index);
  }
  return std::nullopt;
}

// A member of an object or an item of an array, found without leaving the JSON; null for
// everything else (absent members included), which the general `member` then decides.
const json::Value* json_member(const json::Value& target, const Value& key) {
  if (key.kind() == Value::Kind::String && target.is_object()) {
    return target.as_object().find(key.as_text());
  }
  if (key.kind() == Value::Kind::Int && target.is_array()) {
    const json::Array& items = target.as_array();
    const auto n = static_cast<std::int64_t>(items.size());
    const std::int64_t index = key.as_int() < 0 ? key.as_int() + n : key.as_int();
    return index >= 0 && index < n ? &items[static_cast<std::size_t>(index)] : nullptr;
  }
  return nullptr;
}

}  // namespace

Error missing_error(const Missing& missing) {
  if (missing.segment == std::string_view::npos) {
    return Error("Unknown variable")
        .with_detail("requested variable", std::string(missing.expr->name));
  }
  return Error("Unknown index")
      .with_detail("variable", std::string(missing.expr->text))
      .with_detail("requested index", to_output(missing.key));
}

Lookup Scope::lookup(const Expr& expr) {
  switch (expr.kind) {
    case Expr::Kind::Nil:
      return Value();
    case Expr::Kind::True:
      return Value::boolean(true);
    case Expr::Kind::False:
      return Value::boolean(false);
    case Expr::Kind::Integer:
      return Value::integer(expr.integer);
    case Expr::Kind::Float:
      return Value::number(expr.number);
    case Expr::Kind::String:
      return Value::view(expr.text);
    case Expr::Kind::Empty:
      return Value::literal_empty();
    case Expr::Kind::Blank:
      return Value::literal_blank();
    case Expr::Kind::Range: {
      VT_ASSIGN_OR_RETURN(const Value& first, lookup(*expr.first));
      VT_ASSIGN_OR_RETURN(const Value& last, lookup(*expr.last));
      return Value::range(to_integer(first).value_or(0), to_integer(last).value_or(0));
    }
    case Expr::Kind::Variable:
      break;
  }
  Slot& slot = slots_[expr.slot];
  const Value* root = nullptr;
  Value counter;
  if (slot.has_local) {
    root = &slot.local;
  } else if (slot.has_assigned) {
    root = &slot.assigned;
  } else if (slot.has_counter) {
    counter = Value::integer(slot.counter);
    root = &counter;
  } else {
    if (!slot.global_known) {
      slot.global = globals_.find(expr.name);
      slot.global_known = true;
    }
    if (slot.global == nullptr) {
      return std::unexpected(Missing{&expr, std::string_view::npos, Value()});
    }
  }
  // Steps through borrowed JSON stay on the JSON values; only the result becomes a Value.
  const json::Value* json = root != nullptr ? root->borrowed_json() : slot.global;
  Value current;
  for (std::size_t i = 0; i < expr.path.size(); ++i) {
    const PathSegment& segment = expr.path[i];
    Value key;
    if (segment.index == nullptr) {
      key = Value::view(segment.name);
    } else {
      VT_ASSIGN_OR_RETURN(key, lookup(*segment.index));
    }
    if (json != nullptr) {
      if (const json::Value* next = json_member(*json, key)) {
        json = next;
        continue;
      }
      current = Value::borrow(*json);
      json = nullptr;
    } else if (i == 0) {
      current = *root;
    }
    std::optional<Value> next = member(current, key);
    if (!next) {
      return std::unexpected(Missing{&expr, i, std::move(key)});
    }
    current = std::move(*next);
    json = current.borrowed_json();
  }
  if (json != nullptr) {
    return Value::borrow(*json);
  }
  return expr.path.empty() ? *root : current;
}

}  // namespace vt::liquid
