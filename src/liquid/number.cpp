/*
 * Converts template values to numbers for the filters and loop arguments. to_number is lenient: a
 * trimmed text that matches -?digits.digits becomes a double, and any other text becomes whatever
 * integer from_chars reads from its start. to_integer is strict: the whole trimmed text must be an
 * int64. Floats are truncated toward zero and clamped to the int64 range.
 */
#include "liquid/number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "liquid/text.h"

namespace vt::liquid {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `text` is "-?digits.digits".
bool is_decimal(std::string_view text) {
  std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t digits_start = i;
  while (i < text.size() && is_digit(text[i])) {
    ++i;
  }
  // At least one digit must come before the dot and one after it. So "2." and ".5" are not
  // decimals, and to_number then reads them as the integers 2 and 0.
  if (i == digits_start || i >= text.size() || text[i] != '.') {
    return false;
  }
  const std::size_t fraction_start = ++i;
  while (i < text.size() && is_digit(text[i])) {
    ++i;
  }
  return i > fraction_start && i == text.size();
}

std::int64_t clamp_to_integer(double d) {
  // NaN is the only value that is unequal to itself, and it maps to 0.
  if (d != d) {
    return 0;
  }
  // This literal rounds to 2^63, just above the int64 maximum. Doubles this large or larger,
  // including +inf, would overflow the cast, so they clamp.
  if (d >= 9223372036854775807.0) {
    return std::numeric_limits<std::int64_t>::max();
  }
  if (d <= -9223372036854775808.0) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(d);
}

}  // namespace

Number to_number(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Int:
      return {false, value.as_int(), 0};
    case Value::Kind::Float:
      return {true, 0, value.as_float()};
    case Value::Kind::String: {
      const std::string_view text = trim(value.as_text());
      if (is_decimal(text)) {
        double d = 0;
        std::from_chars(text.data(), text.data() + text.size(), d);
        return {true, 0, d};
      }
      std::int64_t i = 0;
      // Only the leading integer is read: "12abc" gives 12. When no integer can be read, as for
      // "abc", i stays 0.
      std::from_chars(text.data(), text.data() + text.size(), i);
      return {false, i, 0};
    }
    default:
      return {};
  }
}

Value count_value(__int128 n) {
  if (n >= std::numeric_limits<std::int64_t>::min() &&
      n <= std::numeric_limits<std::int64_t>::max()) {
    return Value::integer(static_cast<std::int64_t>(n));
  }
  return Value::number(static_cast<double>(n));
}

std::optional<std::int64_t> to_integer(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Int:
      return value.as_int();
    case Value::Kind::Float:
      // 2.9 gives 2 and -2.9 gives -2.
      return clamp_to_integer(std::trunc(value.as_float()));
    case Value::Kind::String: {
      const std::string_view text = trim(value.as_text());
      std::int64_t i = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
      // The integer must fill the whole text. "12abc", "" and numbers outside the int64 range all
      // give nullopt.
      if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
      }
      return i;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace vt::liquid
