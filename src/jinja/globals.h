// The global functions: range, dict, namespace and debug.
#pragma once

#include <expected>

#include "jinja/builtins.h"

namespace vt::jinja {

// range(stop), range(start, stop) or range(start, stop, step); at most 100000 items.
std::expected<Value, Error> range_function(State& state, const Args& args);
// A mapping of the keyword arguments, after the entries of an optional mapping argument.
std::expected<Value, Error> dict_function(State& state, const Args& args);
// A namespace object holding the same entries as dict() would.
std::expected<Value, Error> namespace_function(State& state, const Args& args);
// A readable dump of every variable visible at the call.
std::expected<Value, Error> debug_function(State& state, const Args& args);

}  // namespace vt::jinja
