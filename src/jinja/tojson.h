// The program's own `tojson` filter.
#pragma once

#include <expected>

#include "jinja/builtins.h"

namespace vt::jinja {

// The compact JSON of `input` with one blank after every "," and ":" outside strings, as a safe
// text. Takes no arguments beyond the value ("too many arguments"). A value with no JSON form
// fails with "invalid operation: cannot serialize to JSON".
std::expected<Value, Error> tojson_filter(State& state, const Value& input, const Args& args);

}  // namespace vt::jinja
