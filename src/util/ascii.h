// ASCII case helpers for names that callers may write in any case (enumeration names, roles, date
// words). Bytes outside A-Z and a-z, UTF-8 included, pass through unchanged.
#pragma once

#include <string>
#include <string_view>

namespace vt::ascii {

constexpr char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = to_lower(c);
  return out;
}

inline std::string uppered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = to_upper(c);
  return out;
}

// Whether `text` equals `lower`, a lower-case name, once its ASCII letters are lowered; no copy.
constexpr bool equals_lowered(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (to_lower(text[i]) != lower[i])
      return false;
  }
  return true;
}

// How `a` orders against `b` (negative, zero, positive) once the ASCII letters of both are
// lowered, byte by byte as unsigned values, a prefix first; no copy.
constexpr int compare_lowered(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const auto left = static_cast<unsigned char>(to_lower(a[i]));
    const auto right = static_cast<unsigned char>(to_lower(b[i]));
    if (left != right) {
      return left < right ? -1 : 1;
    }
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace vt::ascii
