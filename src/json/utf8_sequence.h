// Well-formed UTF-8 sequences, one byte at a time, for the string scanners of the reader and the
// completeness checker (so that both reject exactly the same bytes).
#pragma once

#include <cstdint>

namespace vt::json {

// What a lead byte of 0x80 or above asks of the bytes after it: how many continuation bytes follow,
// and the range allowed for the first of them (later ones are 0x80..0xBF). `continuations` is 0
// when the byte cannot start a sequence.
struct Utf8Lead {
  std::uint8_t continuations;
  std::uint8_t low;
  std::uint8_t high;
};

constexpr Utf8Lead utf8_lead(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    return {1, 0x80, 0xBF};
  }
  if (byte == 0xE0) {
    return {2, 0xA0, 0xBF};
  }
  if (byte == 0xED) {
    return {2, 0x80, 0x9F};  // no surrogates
  }
  if (byte >= 0xE1 && byte <= 0xEF) {
    return {2, 0x80, 0xBF};
  }
  if (byte == 0xF0) {
    return {3, 0x90, 0xBF};
  }
  if (byte >= 0xF1 && byte <= 0xF3) {
    return {3, 0x80, 0xBF};
  }
  if (byte == 0xF4) {
    return {3, 0x80, 0x8F};
  }
  return {0, 0, 0};
}

}  // namespace vt::json
