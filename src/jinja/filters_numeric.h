// Filters over numbers, and the conversions to numbers and to booleans.
#pragma once

#include <expected>

#include "jinja/builtins.h"

namespace vt::jinja {

// Half away from zero ("common"), "ceil" or "floor", at `precision` decimal places (negative:
// tens, hundreds, ...). Integers stay integers.
std::expected<Value, Error> round_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> abs_filter(State& state, const Value& input, const Args& args);
// Texts read as Python's int() and float() read them; what does not convert gives the default.
std::expected<Value, Error> int_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> float_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> sum_filter(State& state, const Value& input, const Args& args);
std::expected<Value, Error> bool_filter(State& state, const Value& input, const Args& args);

}  // namespace vt::jinja
