// Filters over mappings and attributes, and `default`.
#pragma once

#include <expected>

#include "jinja/builtins.h"

namespace vt::jinja {

// The [key, value] pairs of a mapping in its key order.
std::expected<Value, Error> items_filter(State& state, const Value& input, const Args& args);
// The pairs sorted by key or by value.
std::expected<Value, Error> dictsort_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> attr_filter(State& state, const Value& input, const Args& args);
// Replaces undefined (and, with `boolean`, every false value); none stays.
std::expected<Value, Error> default_filter(State& state, const Value& input, const Args& args);

}  // namespace vt::jinja
