// Decoding of string literals written in templates.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "jinja/error.h"

namespace vt::jinja {

// The text of a literal's inside (between its quotes) with its escapes resolved: \" \' \\ \/ \b
// \f \n \r \t and \uXXXX (surrogate pairs join). Any other escape fails with "bad string escape".
std::expected<std::string, Error> decode_string_literal(std::string_view inside);

}  // namespace vt::jinja
