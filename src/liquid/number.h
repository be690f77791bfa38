// Numbers as the filters and loop arguments read them.
#pragma once

#include <cstdint>
#include <optional>

#include "liquid/value.h"

namespace vt::liquid {

struct Number {
  bool is_float = false;
  std::int64_t integer = 0;
  double real = 0;

  double as_double() const { return is_float ? real : static_cast<double>(integer); }
  Value to_value() const { return is_float ? Value::number(real) : Value::integer(integer); }
};

// Integers and floats as they are; a text reads as an integer or a decimal number when it is
// one ("3", "-2.5"), else as its leading integer digits, else 0; everything else is 0.
Number to_number(const Value& value);

// A count or a position in a sequence, reckoned in 128 bits: an integer while it fits 64 bits,
// else a float, as integer arithmetic that leaves 64 bits continues.
Value count_value(__int128 n);

// An integer, a float truncated, or a text holding an integer; nullopt for anything else.
std::optional<std::int64_t> to_integer(const Value& value);

}  // namespace vt::liquid
