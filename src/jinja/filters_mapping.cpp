/*
 * Implements the mapping filters items and dictsort, plus attr and default. items and dictsort
 * share entries_of, which copies the key-value pairs of a mapping or a namespace in their stored
 * order (undefined gives none). They also share pair_sequence, which turns those pairs into a
 * sequence of two-element sequences. dictsort builds a parallel vector of sort keys, case-folded
 * unless case_sensitive is set, and reorders the entries by the positions builtin::stable_order
 * returns. attr and default only bind their arguments and then delegate or choose a value.
 */
#include "jinja/filters_mapping.h"

#include <array>
#include <utility>
#include <vector>

#include "jinja/filters_support.h"
#include "util/try.h"

namespace vt::jinja {
namespace {

using builtin::invalid;
using builtin::wrong_kind;

// The entries of a mapping or a namespace's attributes; undefined has none.
std::expected<std::vector<std::pair<Value, Value>>, Error> entries_of(std::string_view name,
                                                                      const Value& input) {
  std::vector<std::pair<Value, Value>> entries;
  if (input.is_undefined()) {
    return entries;
  }
  // A namespace is checked before is_mapping and read through its attributes, so `items` works on
  // the objects that `namespace()` makes.
  if (input.kind() == Value::Kind::Namespace) {
    const Mapping& attributes = input.as_namespace()->attributes();
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      entries.emplace_back(attributes.key_at(i), attributes.value_at(i));
    }
    return entries;
  }
  if (!input.is_mapping()) {
    return std::unexpected(wrong_kind(name, "a map", input));
  }
  entries.reserve(input.mapping_size());
  for (std::size_t i = 0; i < input.mapping_size(); ++i) {
    entries.emplace_back(input.mapping_key_at(i), input.mapping_value_at(i));
  }
  return entries;
}

// Turns {a: 1, b: 2} into [["a", 1], ["b", 2]]; the entries are moved out, not copied.
Value pair_sequence(std::vector<std::pair<Value, Value>> entries) {
  std::vector<Value> pairs;
  pairs.reserve(entries.size());
  for (auto& [key, value] : entries) {
    pairs.push_back(Value::sequence({std::move(key), std::move(value)}));
  }
  return Value::sequence(std::move(pairs));
}

}  // namespace

std::expected<Value, Error> items_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  VT_ASSIGN_OR_RETURN(auto entries, entries_of("items", input));
  return pair_sequence(std::move(entries));
}

std::expected<Value, Error> dictsort_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(
      const auto bound,
      args.bind(std::array<std::string_view, 3>{"case_sensitive", "by", "reverse"}, 0));
  VT_ASSIGN_OR_RETURN(const bool sensitive, builtin::bool_argument("dictsort", bound[0], false));
  VT_ASSIGN_OR_RETURN(const bool reverse, builtin::bool_argument("dictsort", bound[2], false));
  bool by_value = false;
  if (!builtin::is_absent(bound[1])) {
    const Value& by = *bound[1];
    // A value of `by` that is not a string, or is a string other than "key" or "value", is
    // refused.
    if (!by.is_string() || (by.as_string() != "key" && by.as_string() != "value")) {
      return std::unexpected(invalid("dictsort", "expected by=\"key\" or by=\"value\""));
    }
    by_value = by.as_string() == "value";
  }
  VT_ASSIGN_OR_RETURN(auto entries, entries_of("dictsort", input));
  std::vector<Value> keys;
  keys.reserve(entries.size());
  for (const auto& [key, value] : entries) {
    const Value& sort_key = by_value ? value : key;
    // keys stays index-aligned with entries, so each position that stable_order yields moves the
    // matching pair into sorted. Without case_sensitive, "B" and "b" compare by their folded form.
    keys.push_back(sensitive ? sort_key : builtin::folded(sort_key));
  }
  std::vector<std::pair<Value, Value>> sorted;
  sorted.reserve(entries.size());
  for (const std::size_t position : builtin::stable_order(keys, reverse)) {
    sorted.push_back(std::move(entries[position]));
  }
  return pair_sequence(std::move(sorted));
}

std::expected<Value, Error> attr_filter(State&, const Value& input, const Args& args) {
  // Exactly one argument, `name`, is required, and it must be a string.
  VT_ASSIGN_OR_RETURN(const auto bound, args.bind(std::array<std::string_view, 1>{"name"}, 1));
  VT_ASSIGN_OR_RETURN(const std::string_view name, builtin::string_argument("attr", bound[0]));
  return get_attribute(input, name);
}

std::expected<Value, Error> default_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 2>{"default_value", "boolean"}, 0));
  VT_ASSIGN_OR_RETURN(const bool boolean, builtin::bool_argument("default", bound[1], false));
  // Without `boolean`, only undefined is replaced. With it, any value that is_true rejects is
  // replaced too. With no default_value, the replacement is an empty string.
  if (input.is_undefined() || (boolean && !is_true(input))) {
    return bound[0] ? *bound[0] : Value::borrowed_string("");
  }
  return input;
}

}  // namespace vt::jinja
