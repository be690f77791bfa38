/*
 * Implements the constructors of Value that need storage, sequence access, and the printing,
 * equality, ordering and containment rules the renderer applies to values. Owned texts and lists
 * keep their storage alive through `owner_` while `text_` or `list_` point into it; borrowed JSON
 * arrays and objects keep only `json_`, so the JSON must outlive them. `length` and `at` serve
 * arrays and ranges alike, which lets `append_output`, `equal` and `contains` walk both with one
 * indexed loop. `equal` settles the `empty` and `blank` literals first, then numbers across kinds,
 * then sequences, then values of one kind.
 */
#include "liquid/value.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "json/number.h"
#include "json/writer.h"
#include "liquid/search.h"
#include "liquid/text.h"

namespace vt::liquid {

// The view is taken from the shared string before `owner_` takes it over; moving the shared_ptr
// leaves the string where it is, so `text_` stays valid while any copy of this Value holds
// `owner_`.
Value Value::text(std::string text) {
  auto owned = std::make_shared<const std::string>(std::move(text));
  Value v(Kind::String);
  v.text_ = {owned->data(), owned->size()};
  v.owner_ = std::move(owned);
  return v;
}

// `owned_list_` is what tells `length`, `at` and `borrowed_json` to read `list_` rather than
// `json_`, since both share the union.
Value Value::list(std::vector<Value> items) {
  auto owned = std::make_shared<const std::vector<Value>>(std::move(items));
  Value v(Kind::Array);
  v.owned_list_ = true;
  v.list_ = owned.get();
  v.owner_ = std::move(owned);
  return v;
}

// Scalars are copied out; strings become views into the JSON and arrays and objects keep a pointer
// to it, so nothing here copies the document.
Value Value::borrow(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null:
      return Value();
    case json::Value::Kind::Bool:
      return boolean(value.as_bool());
    case json::Value::Kind::Int:
      return integer(value.as_int());
    case json::Value::Kind::UInt:
      return integer(static_cast<std::int64_t>(value.as_uint()));
    case json::Value::Kind::Double:
      return number(value.as_double());
    case json::Value::Kind::String:
      return view(value.as_string());
    case json::Value::Kind::Array: {
      Value v(Kind::Array);
      v.json_ = &value;
      return v;
    }
    case json::Value::Kind::Object: {
      Value v(Kind::Object);
      v.json_ = &value;
      return v;
    }
  }
  return Value();
}

// Example: the range -2..2 gives 2 - (-2) = 4 in unsigned 64 bits, plus 1 is 5. For
// INT64_MIN..INT64_MAX the difference is 2^64 - 1 and the count 2^64, which only the wider Count
// can hold.
Count Value::length() const {
  if (kind_ == Kind::Range) {
    if (range_.last < range_.first) {
      return 0;
    }
    return Count{static_cast<std::uint64_t>(range_.last) -
                 static_cast<std::uint64_t>(range_.first)} +
           1;
  }
  // Every kind but arrays and ranges reports 0.
  if (kind_ != Kind::Array) {
    return 0;
  }
  return owned_list_ ? list_->size() : json_->as_array().size();
}

// There is no bounds check: callers pass an index below `length()`.
Value Value::at(Count index) const {
  if (kind_ == Kind::Range) {
    // Wraps in 64 bits, and the item lies between the ends, so it is exact.
    return integer(static_cast<std::int64_t>(static_cast<std::uint64_t>(range_.first) +
                                             static_cast<std::uint64_t>(index)));
  }
  const auto i = static_cast<std::size_t>(index);
  return owned_list_ ? (*list_)[i] : borrow(json_->as_array()[i]);
}

// The index must be below the object's size; the pair is an owned list of a view of the key and
// the borrowed value.
Value Value::entry(std::size_t index) const {
  const auto& [key, value] = *(as_object().begin() + static_cast<std::ptrdiff_t>(index));
  return list({view(key), borrow(value)});
}

namespace {

void append_integer(std::int64_t i, std::string& out) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, i).ptr;
  out.append(buffer, end);
}

void append_float(double d, std::string& out) {
  // NaN is the only value unequal to itself; it and the infinities are printed by name because
  // they have no JSON number form.
  if (d != d) {
    out += "NaN";
    return;
  }
  if (d == 1.0 / 0.0 || d == -1.0 / 0.0) {
    out += d > 0 ? "Infinity" : "-Infinity";
    return;
  }
  char buffer[json::kMaxDoubleLength];
  out.append(buffer, json::format_double(d, buffer));
}

// Nil, booleans, numbers, loops and the literals are never empty containers.
bool is_empty_container(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::String:
      return v.as_text().empty();
    case Value::Kind::Array:
    case Value::Kind::Range:
      return v.length() == 0;
    case Value::Kind::Object:
      return v.as_object().empty();
    default:
      return false;
  }
}

// Empty texts count as blank too, being all white space; `true` and every number are not blank.
bool is_blank(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Nil:
      return true;
    case Value::Kind::Bool:
      return !v.as_bool();
    case Value::Kind::String:
      return is_all_whitespace(v.as_text());
    default:
      return is_empty_container(v);
  }
}

bool contains_text(std::string_view text, std::string_view needle) {
  // An empty needle is found in any text, and is answered here because Searcher requires a
  // non-empty one.
  return needle.empty() || Searcher(needle).find(text) != std::string_view::npos;
}

// Whether a range holds an item equal to `needle`: only a number of integral value between its
// ends does, so the answer needs no walk.
bool range_contains(const Value& range, const Value& needle) {
  if (range.length() == 0) {
    return false;
  }
  if (needle.kind() == Value::Kind::Int) {
    return range.range_first() <= needle.as_int() && needle.as_int() <= range.range_last();
  }
  if (needle.kind() != Value::Kind::Float) {
    return false;
  }
  // Compared as doubles, as `equal` compares an integer with a float.
  const double d = needle.as_float();
  // Example: in 1..5, 3.0 is found and 3.5 is not; NaN fails `d == trunc(d)`, and infinities fail
  // the end checks.
  return d == std::trunc(d) && static_cast<double>(range.range_first()) <= d &&
         d <= static_cast<double>(range.range_last());
}

bool is_literal(const Value& v) {
  return v.kind() == Value::Kind::Empty || v.kind() == Value::Kind::Blank;
}

}  // namespace

void append_output(const Value& value, std::string& out) {
  switch (value.kind()) {
    case Value::Kind::Nil:
    case Value::Kind::Empty:
    case Value::Kind::Blank:
    case Value::Kind::Loop:
      return;
    case Value::Kind::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Int:
      append_integer(value.as_int(), out);
      return;
    case Value::Kind::Float:
      append_float(value.as_float(), out);
      return;
    case Value::Kind::String:
      out += value.as_text();
      return;
    case Value::Kind::Range:
      append_integer(value.range_first(), out);
      out += "..";
      append_integer(value.range_last(), out);
      return;
    case Value::Kind::Array:
      // Items are printed recursively, so nested arrays print flat: [1, [2, 3]] gives "123".
      for (Count i = 0, n = value.length(); i < n; ++i) {
        append_output(value.at(i), out);
      }
      return;
    case Value::Kind::Object:
      json::write_to(*value.borrowed_json(), out);
      return;
  }
}

std::string to_output(const Value& value) {
  std::string out;
  append_output(value, out);
  return out;
}

bool equal(const Value& a, const Value& b) {
  using Kind = Value::Kind;
  // Whichever side is the literal, the other is tested; two literals fall through to the kind
  // check, so `empty` equals `empty` but not `blank`.
  if (is_literal(b) && !is_literal(a)) {
    return b.kind() == Kind::Empty ? is_empty_container(a) : is_blank(a);
  }
  if (is_literal(a) && !is_literal(b)) {
    return equal(b, a);
  }
  if (a.is_number() && b.is_number()) {
    if (a.kind() == Kind::Int && b.kind() == Kind::Int) {
      return a.as_int() == b.as_int();
    }
    // Mixed kinds are compared as doubles, so 1 equals 1.0.
    const double x = a.kind() == Kind::Int ? static_cast<double>(a.as_int()) : a.as_float();
    const double y = b.kind() == Kind::Int ? static_cast<double>(b.as_int()) : b.as_float();
    return x == y;
  }
  // An array and a range of equal items are equal, e.g. [1, 2, 3] and 1..3.
  if (a.is_sequence() && b.is_sequence()) {
    const Count n = a.length();
    if (n != b.length()) {
      return false;
    }
    // Two ranges of one length are equal when they start at one place; with an array among
    // them, the walk is as long as the array.
    if (a.kind() == Kind::Range && b.kind() == Kind::Range) {
      // Empty ranges are equal whatever their ends, e.g. 5..1 and 9..2.
      return n == 0 || a.range_first() == b.range_first();
    }
    for (Count i = 0; i < n; ++i) {
      if (!equal(a.at(i), b.at(i))) {
        return false;
      }
    }
    return true;
  }
  if (a.kind() != b.kind()) {
    return false;
  }
  switch (a.kind()) {
    case Kind::Nil:
    case Kind::Empty:
    case Kind::Blank:
      return true;
    case Kind::Bool:
      return a.as_bool() == b.as_bool();
    case Kind::String:
      return a.as_text() == b.as_text();
    case Kind::Object:
      // The address check answers the same object at once before the member-by-member comparison.
      return &a.as_object() == &b.as_object() || a.as_object() == b.as_object();
    case Kind::Loop:
      // Loops are equal only when they share one state.
      return &a.as_loop() == &b.as_loop();
    default:
      return false;
  }
}

std::optional<int> order(const Value& a, const Value& b) {
  using Kind = Value::Kind;
  if (a.is_number() && b.is_number()) {
    if (a.kind() == Kind::Int && b.kind() == Kind::Int) {
      return a.as_int() < b.as_int() ? -1 : (a.as_int() > b.as_int() ? 1 : 0);
    }
    const double x = a.kind() == Kind::Int ? static_cast<double>(a.as_int()) : a.as_float();
    const double y = b.kind() == Kind::Int ? static_cast<double>(b.as_int()) : b.as_float();
    // A NaN on either side has no order.
    if (x != x || y != y) {
      return std::nullopt;
    }
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (a.kind() == Kind::String && b.kind() == Kind::String) {
    const int c = a.as_text().compare(b.as_text());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return std::nullopt;
}

bool contains(const Value& haystack, const Value& needle) {
  switch (haystack.kind()) {
    case Value::Kind::String:
      // Nil is refused here because its printed form is empty and would be found in every text.
      if (needle.is_nil()) {
        return false;
      }
      if (needle.kind() == Value::Kind::String) {
        return contains_text(haystack.as_text(), needle.as_text());
      }
      // Other needles are searched for by their printed form, so "a1" contains the integer 1.
      return contains_text(haystack.as_text(), to_output(needle));
    case Value::Kind::Range:
      return range_contains(haystack, needle);
    case Value::Kind::Array:
      for (Count i = 0, n = haystack.length(); i < n; ++i) {
        if (equal(haystack.at(i), needle)) {
          return true;
        }
      }
      return false;
    case Value::Kind::Object:
      // Objects contain only string keys; values are not searched.
      return needle.kind() == Value::Kind::String &&
             haystack.as_object().contains(needle.as_text());
    default:
      return false;
  }
}

std::string_view kind_name(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Nil:
      return "nil";
    case Value::Kind::Bool:
      return "boolean";
    case Value::Kind::Int:
      return "integer";
    case Value::Kind::Float:
      return "float";
    case Value::Kind::String:
      return "string";
    case Value::Kind::Array:
      return "array";
    case Value::Kind::Object:
      return "object";
    case Value::Kind::Range:
      return "range";
    case Value::Kind::Empty:
      return "empty";
    case Value::Kind::Blank:
      return "blank";
    case Value::Kind::Loop:
      return "loop";
  }
  // Reached only for a value outside the enumerators.
  return "value";
}

}  // namespace vt::liquid
