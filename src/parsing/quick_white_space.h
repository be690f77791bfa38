// The Unicode White_Space trims of util/whitespace.h with the same results, reading ASCII bytes
// without decoding them: the texts the filter trims are short and mostly ASCII.
#pragma once

#include <cstddef>
#include <string_view>

#include "util/whitespace.h"

namespace vt::parsing::quick_white_space {

inline bool is_ascii_white_space(char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

inline bool is_ascii(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

inline std::size_t leading_length(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_ascii_white_space(text[start]))
    ++start;
  if (start < text.size() && !is_ascii(text[start]))
    return start + whitespace::leading_length(text.substr(start));
  return start;
}

inline std::size_t trailing_length(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && is_ascii_white_space(text[end - 1]))
    --end;
  if (end > 0 && !is_ascii(text[end - 1]))
    return text.size() - end + whitespace::trailing_length(text.substr(0, end));
  return text.size() - end;
}

inline std::string_view trim(std::string_view text) {
  text.remove_prefix(leading_length(text));
  text.remove_suffix(trailing_length(text));
  return text;
}

}  // namespace vt::parsing::quick_white_space
