#include "jinja/filters_mapping.h"

#include <array>
#include <utility>
#include <vector>

#include "jinja/filters_support.h"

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
  if (auto none = args.expect_none(); !none) {
    return std::unexpected(std::move(none.error()));
  }
  auto entries = entries_of("items", input);
  if (!entries) {
    return std::unexpected(entries.error());
  }
  return pair_sequence(std::move(*entries));
}

std::expected<Value, Error> dictsort_filter(State&, const Value& input, const Args& args) {
  const auto bound =
      args.bind(std::array<std::string_view, 3>{"case_sensitive", "by", "reverse"}, 0);
  if (!bound) {
    return std::unexpected(bound.error());
  }
  const auto sensitive = builtin::bool_argument("dictsort", (*bound)[0], false);
  const auto reverse = builtin::bool_argument("dictsort", (*bound)[2], false);
  if (!sensitive || !reverse) {
    return std::unexpected(!sensitive ? sensitive.error() : reverse.error());
  }
  bool by_value = false;
  if (!builtin::is_absent((*bound)[1])) {
    const Value& by = *(*bound)[1];
    if (!by.is_string() || (by.as_string() != "key" && by.as_string() != "value")) {
      return std::unexpected(invalid("dictsort", "expected by=\"key\" or by=\"value\""));
    }
    by_value = by.as_string() == "value";
  }
  auto entries = entries_of("dictsort", input);
  if (!entries) {
    return std::unexpected(entries.error());
  }
  std::vector<Value> keys;
  keys.reserve(entries->size());
  for (const auto& [key, value] : *entries) {
    const Value& sort_key = by_value ? value : key;
    keys.push_back(*sensitive ? sort_key : builtin::folded(sort_key));
  }
  std::vector<std::pair<Value, Value>> sorted;
  sorted.reserve(entries->size());
  for (const std::size_t position : builtin::stable_order(keys, *reverse)) {
    sorted.push_back(std::move((*entries)[position]));
  }
  return pair_sequence(std::move(sorted));
}

std::expected<Value, Error> attr_filter(State&, const Value& input, const Args& args) {
  const auto bound = args.bind(std::array<std::string_view, 1>{"name"}, 1);
  if (!bound) {
    return std::unexpected(bound.error());
  }
  const auto name = builtin::string_argument("attr", (*bound)[0]);
  if (!name) {
    return std::unexpected(name.error());
  }
  return get_attribute(input, *name);
}

std::expected<Value, Error> default_filter(State&, const Value& input, const Args& args) {
  const auto bound = args.bind(std::array<std::string_view, 2>{"default_value", "boolean"}, 0);
  if (!bound) {
    return std::unexpected(bound.error());
  }
  const auto boolean = builtin::bool_argument("default", (*bound)[1], false);
  if (!boolean) {
    return std::unexpected(boolean.error());
  }
  if (input.is_undefined() || (*boolean && !is_true(input))) {
    return (*bound)[0] ? *(*bound)[0] : Value::borrowed_string("");
  }
  return input;
}

}  // namespace vt::jinja
