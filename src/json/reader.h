// Strict JSON reader: exactly one value with optional white space around it.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vt::json {

// A reading fault: its text, the line (from 1) and the column (bytes consumed on that line when the
// fault was found, the offending byte included).
struct ReadError {
  std::string text;
  std::size_t line = 1;
  std::size_t column = 0;

  // "{text} at line {line} column {column}"
  std::string message() const;
  bool operator==(const ReadError&) const = default;
};

// Reads one JSON value. Integers that fit 64 bits stay exact (UInt when non-negative, Int when
// negative); other numbers become doubles. A key repeated in one object keeps its first position
// and takes its last value. At most 127 levels of arrays and objects nest. Strings must be
// well-formed UTF-8; an ill-formed byte is reported as "invalid unicode code point".
std::expected<Value, ReadError> read(std::string_view text);

}  // namespace vt::json
