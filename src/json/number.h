// Number conversions shared by the reader, the completeness checker and the writer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vt::json {

// Converts the text of a grammatically valid JSON number. An integer without fraction or exponent
// that fits 64 bits stays exact (UInt when non-negative, Int when negative); every other number
// becomes a double. Returns nullopt when the magnitude is too large for a double; a magnitude too
// small for one becomes a zero of the same sign.
std::optional<Value> convert_number(std::string_view text);

// Longest text that format_double writes.
inline constexpr std::size_t kMaxDoubleLength = 32;

// Writes the shortest text that reads back to `number`: positional with at least one fractional
// digit when 1e-5 <= |number| < 1e16 (and for zero), exponent form otherwise (1e16, 1.5e-7).
// The number must be finite. Returns the length written.
std::size_t format_double(double number, char* out);

}  // namespace vt::json
