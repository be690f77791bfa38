/*
 * Tests scalars against the Unicode White_Space set. It measures the white space at either end of
 * well-formed UTF-8 by decoding scalars with utf8::next_scalar.
 */
#include "util/whitespace.h"

#include "util/utf8.h"

namespace vt::whitespace {

bool is_white_space(char32_t c) {
  // ASCII white space is the space and the controls from tab through carriage return (0x09-0x0D).
  if (c <= 0x7F) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::size_t leading_length(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    if (!is_white_space(utf8::next_scalar(text, next))) break;
    pos = next;
  }
  return pos;
}

std::size_t trailing_length(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    if (!is_white_space(utf8::next_scalar(text, pos))) break;
    end = start;
  }
  return text.size() - end;
}

}  // namespace vt::whitespace
