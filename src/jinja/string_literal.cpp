#include "jinja/string_literal.h"

#include "util/utf8.h"

namespace vt::jinja {

namespace {

std::expected<char32_t, Error> read_hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) {
    return std::unexpected(Error(ErrorKind::BadEscape));
  }
  char32_t value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<char32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<char32_t>(c - 'A' + 10);
    } else {
      return std::unexpected(Error(ErrorKind::BadEscape));
    }
  }
  return value;
}

}  // namespace

std::expected<std::string, Error> decode_string_literal(std::string_view inside) {
  std::string out;
  out.reserve(inside.size());
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const char c = inside[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == inside.size()) {
      return std::unexpected(Error(ErrorKind::BadEscape));
    }
    switch (inside[i]) {
      case '"':
      case '\'':
      case '\\':
      case '/':
        out += inside[i];
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto unit = read_hex4(inside, i + 1);
        if (!unit) {
          return std::unexpected(std::move(unit.error()));
        }
        i += 4;
        char32_t scalar = *unit;
        if (scalar >= 0xD800 && scalar <= 0xDBFF) {
          // A high surrogate must be followed by an escaped low one.
          if (inside.substr(i + 1, 2) != "\\u") {
            return std::unexpected(Error(ErrorKind::BadEscape));
          }
          auto low = read_hex4(inside, i + 3);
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
      default:
        return std::unexpected(Error(ErrorKind::BadEscape));
    }
  }
  return out;
}

}  // namespace vt::jinja
