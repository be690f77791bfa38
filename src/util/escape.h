// Pieces of backslash-escape decoding shared by the JSON reader and the Jinja string literals,
// whose escapes agree on these letters.
#pragma once

#include <optional>

namespace vt::escape {

// The value of a hexadecimal digit, or -1.
constexpr int hex_digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The character that `\letter` stands for among JSON's one-letter escapes (", \, /, b, f, n, r,
// t); none for any other letter.
constexpr std::optional<char> single_letter(char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return letter;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return std::nullopt;
  }
}

}  // namespace vt::escape
