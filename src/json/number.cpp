#include "json/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

namespace vt::json {

namespace {

// Decimal exponent of the first significant digit of a non-zero number (saturated); used only to
// tell an overflow from an underflow once the conversion has reported the number out of range.
long long leading_exponent(std::string_view text) {
  std::size_t pos = text.starts_with('-') ? 1 : 0;
  long long integer_digits = 0;  // significant digits before the point
  long long fraction_zeros = 0;  // zeros after the point before the first significant digit
  bool significant = false;
  for (; pos < text.size() && text[pos] != '.' && text[pos] != 'e' && text[pos] != 'E'; ++pos) {
    significant = significant || text[pos] != '0';
    integer_digits += significant ? 1 : 0;
  }
  if (pos < text.size() && text[pos] == '.') {
    for (++pos; pos < text.size() && text[pos] != 'e' && text[pos] != 'E'; ++pos) {
      significant = significant || text[pos] != '0';
      fraction_zeros += significant ? 0 : 1;
    }
  }
  long long exponent = 0;
  if (pos < text.size()) {
    ++pos;
    const bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      ++pos;
    }
    for (; pos < text.size(); ++pos) {
      if (exponent < 1'000'000'000'000) {
        exponent = exponent * 10 + (text[pos] - '0');
      }
    }
    exponent = negative ? -exponent : exponent;
  }
  return exponent + (integer_digits > 0 ? integer_digits - 1 : -(fraction_zeros + 1));
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common short decimal (at most 2^53 as digits, a power of ten up to 22) converted with one
// exact-operand multiplication or division, which rounds correctly by itself; nullopt for the
// rest, which the general conversion handles.
std::optional<double> convert_short_decimal(std::string_view text) {
  std::size_t pos = text.starts_with('-') ? 1 : 0;
  std::uint64_t digits = 0;
  int digit_count = 0;
  int exponent = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    digits = digits * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    ++digit_count;
  }
  if (pos < text.size() && text[pos] == '.') {
    for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      digits = digits * 10 + static_cast<std::uint64_t>(text[pos] - '0');
      ++digit_count;
      --exponent;
    }
  }
  // Nineteen digits cannot overflow the accumulator.
  if (digit_count > 19 || digits > (std::uint64_t{1} << 53)) {
    return std::nullopt;
  }
  if (pos < text.size()) {
    ++pos;  // 'e' or 'E'
    const bool negative = text[pos] == '-';
    if (text[pos] == '+' || text[pos] == '-') {
      ++pos;
    }
    int written = 0;
    for (; pos < text.size(); ++pos) {
      if (written > 100) {
        return std::nullopt;
      }
      written = written * 10 + (text[pos] - '0');
    }
    exponent += negative ? -written : written;
  }
  if (exponent < -22 || exponent > 22) {
    return std::nullopt;
  }
  const auto magnitude = static_cast<double>(digits);
  const double value = exponent < 0 ? magnitude / kExactPowersOfTen[-exponent]
                                    : magnitude * kExactPowersOfTen[exponent];
  return text.starts_with('-') ? -value : value;
}

}  // namespace

std::optional<Value> convert_number(std::string_view text) {
  const bool is_integer = text.find_first_of(".eE") == std::string_view::npos;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (is_integer) {
    if (text.starts_with('-')) {
      std::int64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        return Value(value);
      }
    } else {
      std::uint64_t value = 0;
      if (std::from_chars(first, last, value).ec == std::errc()) {
        return Value(value);
      }
    }
  }
  if (const std::optional<double> short_decimal = convert_short_decimal(text)) {
    return Value(*short_decimal);
  }
  double value = 0;
  const auto result = std::from_chars(first, last, value);
  if (result.ec == std::errc()) {
    return Value(value);
  }
  if (leading_exponent(text) >= 0) {
    return std::nullopt;
  }
  return Value(text.starts_with('-') ? -0.0 : 0.0);
}

std::size_t format_double(double number, char* out) {
  char* p = out;
  if (std::signbit(number)) {
    *p++ = '-';
    number = -number;
  }
  if (number == 0) {
    std::memcpy(p, "0.0", 3);
    return static_cast<std::size_t>(p + 3 - out);
  }
  // In the positional range the shortest round-trip digits come straight in fixed form; a point
  // and a zero are added to whole numbers.
  if (number >= 1e-5 && number < 1e16) {
    char* end = std::to_chars(p, out + kMaxDoubleLength - 2, number, std::chars_format::fixed).ptr;
    if (std::memchr(p, '.', static_cast<std::size_t>(end - p)) == nullptr) {
      std::memcpy(end, ".0", 2);
      end += 2;
    }
    return static_cast<std::size_t>(end - out);
  }
  // Shortest round-trip digits in scientific form: d[.ddd]e(+|-)xx.
  char scientific[32];
  const char* end = std::to_chars(scientific, scientific + sizeof scientific, number,
                                  std::chars_format::scientific)
                        .ptr;
  const char* e = end - 1;
  while (*e != 'e') {
    --e;
  }
  int exponent = 0;
  std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
  char digits[24];
  std::size_t digit_count = 0;
  for (const char* c = scientific; c != e; ++c) {
    if (*c != '.') {
      digits[digit_count++] = *c;
    }
  }
  const auto put = [&p](const char* text, std::size_t count) {
    std::memcpy(p, text, count);
    p += count;
  };
  if (exponent >= -5 && exponent < 16) {
    if (exponent < 0) {
      put("0.0000", static_cast<std::size_t>(1 - exponent));
      put(digits, digit_count);
    } else if (const auto point = static_cast<std::size_t>(exponent + 1); point >= digit_count) {
      put(digits, digit_count);
      std::memset(p, '0', point - digit_count);
      p += point - digit_count;
      put(".0", 2);
    } else {
      put(digits, point);
      *p++ = '.';
      put(digits + point, digit_count - point);
    }
  } else {
    *p++ = digits[0];
    if (digit_count > 1) {
      *p++ = '.';
      put(digits + 1, digit_count - 1);
    }
    *p++ = 'e';
    p = std::to_chars(p, p + 8, exponent).ptr;
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace vt::json
