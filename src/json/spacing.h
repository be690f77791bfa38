// Helpers for the JSON texts placed into prompts.
#pragma once

#include <string>
#include <string_view>

namespace vt::json {

// Adds one space after every ',' and ':' outside strings; nothing else changes. A backslash inside
// a string escapes the next character unless it is itself escaped.
std::string add_spaces_to_json_encoding(std::string_view compact);

// The text written as a JSON string by the compact writer, without the surrounding quotes.
std::string json_escape_string(std::string_view text);

}  // namespace vt::json
