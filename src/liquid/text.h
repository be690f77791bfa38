// Small text helpers shared by the lexer and the filters.
#pragma once

#include <string_view>

namespace vt::liquid {

// Blanks and line breaks: what the whitespace-control dashes and the strip filters remove.
inline bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline bool is_all_whitespace(std::string_view text) {
  for (char c : text) {
    if (!is_whitespace(c)) {
      return false;
    }
  }
  return true;
}

inline std::string_view trim_left(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_whitespace(text[i])) {
    ++i;
  }
  return text.substr(i);
}

inline std::string_view trim_right(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && is_whitespace(text[n - 1])) {
    --n;
  }
  return text.substr(0, n);
}

inline std::string_view trim(std::string_view text) {
  return trim_left(trim_right(text));
}

}  // namespace vt::liquid
