// What the standard filters, tests and functions share: error texts that name the builtin,
// readers of typed arguments, the items of an iterable input, attribute paths and sort order.
#pragma once

#include <compare>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "jinja/builtins.h"
#include "jinja/error.h"
#include "jinja/value.h"

namespace vt::jinja::builtin {

// "invalid operation" with the detail "{name}: {detail}".
Error invalid(std::string_view name, std::string_view detail);
// "invalid operation" with the detail "{name}: expected {wanted}, got {kind of got}".
Error wrong_kind(std::string_view name, std::string_view wanted, const Value& got);

// An optional argument: a missing, undefined or none value gives `fallback`.
bool is_absent(const Value* argument);
std::expected<Int, Error> int_argument(std::string_view name, const Value* argument, Int fallback);
std::expected<bool, Error> bool_argument(std::string_view name, const Value* argument,
                                         bool fallback);
// A required text argument.
std::expected<std::string_view, Error> string_argument(std::string_view name,
                                                       const Value* argument);

// The text a filter works on: a text input is viewed where it is, any other value is printed.
class InputText {
 public:
  explicit InputText(const Value& input) {
    if (input.is_string()) {
      view_ = input.as_string();
    } else {
      printed_ = to_text(input);
      view_ = printed_;
    }
  }
  InputText(const InputText&) = delete;
  InputText& operator=(const InputText&) = delete;

  std::string_view view() const { return view_; }

 private:
  std::string printed_;
  std::string_view view_;
};

// The value as it prints inside a container: texts quoted, undefined as "undefined".
void append_literal(std::string& out, const Value& value);

// The value in the literal style with non-empty containers spread over lines, four blanks deeper
// per level, starting at `indent` blanks (`pprint`, `debug()`).
void append_pretty(std::string& out, const Value& value, std::size_t indent);

// The items of an iterable input: a sequence's items, a mapping's keys, a text's characters;
// undefined has none. Other kinds fail naming the filter. `iterate` reads them in place,
// `items_of` collects them.
std::expected<Iteration, Error> iterate(std::string_view name, const Value& input);
std::expected<std::vector<Value>, Error> items_of(std::string_view name, const Value& input);
// The input of the filters that pick from a sequence (`select`, `map`, `unique`, `batch` and their
// kin): none has no items there, as undefined has none, so a template can filter an absent list.
const Value& none_as_empty(const Value& input);

// `attribute="user.name"`, `attribute="0"` or `attribute=0`: dotted steps, each an attribute,
// or an item position when it is written in digits.
class AttributePath {
 public:
  // Fails unless `spec` is a text or an integer.
  static std::expected<AttributePath, Error> parse(std::string_view name, const Value& spec);

  // The value at the end of the path; undefined when a step is missing, an error when a step
  // reads through undefined ("undefined value").
  std::expected<Value, Error> lookup(const Value& item) const;

 private:
  std::vector<Value> steps_;
};

// Texts folded to their case-insensitive form; other values unchanged.
Value folded(const Value& value);

// A total order for sorting: `compare` where it orders, NaN after every number, and values that
// `compare` cannot order (engine objects) as equivalent.
std::weak_ordering sort_order(const Value& a, const Value& b);

// Positions of `keys` in stable sorted order by `sort_order`; `reverse` keeps equal keys in their
// input order too.
std::vector<std::size_t> stable_order(const std::vector<Value>& keys, bool reverse);

}  // namespace vt::jinja::builtin
