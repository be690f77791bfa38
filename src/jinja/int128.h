// Overflow-checked arithmetic on the engine's 128-bit integers, with no help from a runtime
// library (multiplication of 128-bit integers with the overflow builtin needs one on some
// compilers).
#pragma once

#include "jinja/value.h"

namespace vt::jinja {

// Each returns false, leaving `out` unspecified, when the exact result does not fit.
inline bool checked_add(Int a, Int b, Int& out) {
  return !__builtin_add_overflow(a, b, &out);
}
inline bool checked_sub(Int a, Int b, Int& out) {
  return !__builtin_sub_overflow(a, b, &out);
}

inline bool checked_mul(Int a, Int b, Int& out) {
  using Unsigned = unsigned __int128;
  if (a == 0 || b == 0) {
    out = 0;
    return true;
  }
  const bool negative = (a < 0) != (b < 0);
  const Unsigned ua = a < 0 ? Unsigned(0) - Unsigned(a) : Unsigned(a);
  const Unsigned ub = b < 0 ? Unsigned(0) - Unsigned(b) : Unsigned(b);
  const Unsigned limit = negative ? Unsigned(1) << 127 : (Unsigned(1) << 127) - 1;
  if (ua > limit / ub) {
    return false;
  }
  const Unsigned product = ua * ub;
  out = negative ? static_cast<Int>(Unsigned(0) - product) : static_cast<Int>(product);
  return true;
}

}  // namespace vt::jinja
