// Compact JSON writer: no white space, object keys in insertion order.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace vt::json {

// Integers in decimal, doubles as the shortest text that reads back (see append_double), strings
// with the escapes of append_escaped. NaN and the infinities, which no JSON text can hold, are
// written as null.
std::string write(const Value& value);
void write_to(const Value& value, std::string& out);

// Appends `text` as the inside of a JSON string: a backslash before '"' and '\', \b \t \n \f \r for
// those controls, \u00xx (lower-case hex) for the other characters below U+0020, everything else
// (the slash, U+007F and non-ASCII characters included) unchanged.
void append_escaped(std::string_view text, std::string& out);

}  // namespace vt::json
