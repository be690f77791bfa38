#include "jinja/string_literal.h"

#include <algorithm>
#include <optional>

#include "util/escape.h"
#include "util/try.h"
#include "util/utf8.h"

namespace vt::jinja {

namespace {

// `digits` hexadecimal digits at `at`.
std::expected<char32_t, Error> read_hex(std::string_view text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) {
    return std::unexpected(Error(ErrorKind::BadEscape));
  }
  char32_t value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    const int digit = escape::hex_digit_value(static_cast<unsigned char>(text[i]));
    if (digit < 0) {
      return std::unexpected(Error(ErrorKind::BadEscape));
    }
    value = (value << 4) | static_cast<char32_t>(digit);
  }
  return value;
}

}  // namespace

std::expected<std::string, Error> decode_string_literal(std::string_view inside) {
  std::string out;
  out.reserve(inside.size());
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] != '\\') {
      // Text runs up to the next escape are copied whole.
      const std::size_t run_end = std::min(inside.find('\\', i), inside.size());
      out.append(inside, i, run_end - i);
      i = run_end - 1;
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i == inside.size()) {
      return std::unexpected(Error(ErrorKind::BadEscape));
    }
    // JSON's one-letter escapes; the cases below are the literal's own.
    if (const std::optional<char> letter = escape::single_letter(inside[i])) {
      out += *letter;
      continue;
    }
    switch (inside[i]) {
      case '\'':
        out += '\'';
        break;
      case 'u': {
        VT_ASSIGN_OR_RETURN(char32_t scalar, read_hex(inside, i + 1, 4));
        i += 4;
        if (scalar >= 0xD800 && scalar <= 0xDBFF) {
          // A high surrogate must be followed by an escaped low one.
          if (inside.substr(i + 1, 2) != "\\u") {
            return std::unexpected(Error(ErrorKind::BadEscape));
          }
          auto low = read_hex(inside, i + 3, 4);
          if (!low || *low < 0xDC00 || *low > 0xDFFF) {
            return std::unexpected(Error(ErrorKind::BadEscape));
          }
          i += 6;
          scalar = 0x10000 + ((scalar - 0xD800) << 10) + (*low - 0xDC00);
        } else if (scalar >= 0xDC00 && scalar <= 0xDFFF) {
          return std::unexpected(Error(ErrorKind::BadEscape));
        }
        utf8::append_scalar(out, scalar);
        break;
      }
      case 'x': {
        VT_ASSIGN_OR_RETURN(const char32_t byte, read_hex(inside, i + 1, 2));
        i += 2;
        // The two digits name a code point, so \xE9 appends the UTF-8 bytes of U+00E9, not a
        // single byte.
        utf8::append_scalar(out, byte);
        break;
      }
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        char32_t value = 0;
        std::size_t digits = 0;
        // i starts on the first digit and at most three are read: "\1234" gives \123 then a plain
        // 4, and an 8 or 9 ends the escape.
        while (digits < 3 && i < inside.size() && inside[i] >= '0' && inside[i] <= '7') {
          value = value * 8 + static_cast<char32_t>(inside[i] - '0');
          ++digits;
          ++i;
        }
        --i;
        // Three octal digits reach 0777; anything past 0377, such as \400, fails.
        if (value > 0377) {
          return std::unexpected(Error(ErrorKind::BadEscape));
        }
        utf8::append_scalar(out, value);
        break;
      }
      default:
        out += '\\';
        out += inside[i];
    }
  }
  return out;
}

}  // namespace vt::jinja
