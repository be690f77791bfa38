// Unicode White_Space, the set that every trimming step of the library uses.
#pragma once

#include <string_view>

namespace vt::whitespace {

bool is_white_space(char32_t scalar);

// Byte length of the white space at the start of well-formed UTF-8 text.
std::size_t leading_length(std::string_view text);

// Byte length of the white space at the end of well-formed UTF-8 text.
std::size_t trailing_length(std::string_view text);

inline std::string_view trim_start(std::string_view text) {
  return text.substr(leading_length(text));
}
inline std::string_view trim_end(std::string_view text) {
  return text.substr(0, text.size() - trailing_length(text));
}
inline std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace vt::whitespace
