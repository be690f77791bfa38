// Decoding of string literals written in templates.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "jinja/error.h"

namespace vt::jinja {

// The text of a literal's inside (between its quotes) with its escapes resolved: \" \' \\ \/ \b
// \f \n \r \t, \xXX, octal \O to \OOO (up to \377), and \uXXXX (surrogate pairs join); \x, \u
// and octal escapes stand for code points. Any other backslash is kept as written, with the
// character after it. A malformed \x, \u or octal escape fails with "bad string escape".
std::expected<std::string, Error> decode_string_literal(std::string_view inside);

}  // namespace vt::jinja
