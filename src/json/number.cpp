#include "json/number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

void append_double(double number, std::string& out) {
  if (number == 0) {
    out += std::signbit(number) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]xx.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  int exponent = 0;
  const std::size_t exponent_start = scientific[e + 1] == '+' ? e + 2 : e + 1;
  std::from_chars(scientific.data() + exponent_start, scientific.data() + scientific.size(),
                  exponent);
  if (mantissa.starts_with('-')) {
    out += '-';
    mantissa.remove_prefix(1);
  }
  char digit_buffer[32];
  std::size_t digit_count = 0;
  for (char c : mantissa) {
    if (c != '.') {
      digit_buffer[digit_count++] = c;
    }
  }
  const std::string_view digits(digit_buffer, digit_count);
  if (exponent >= -5 && exponent < 16) {
    const auto point = static_cast<std::size_t>(exponent + 1);
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (point >= digit_count) {
      out += digits;
      out.append(point - digit_count, '0');
      out += ".0";
    } else {
      out += digits.substr(0, point);
      out += '.';
      out += digits.substr(point);
    }
    return;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'e';
  char exponent_buffer[8];
  const auto written =
      std::to_chars(exponent_buffer, exponent_buffer + sizeof exponent_buffer, exponent);
  out.append(exponent_buffer, written.ptr);
}

}  // namespace vt::json
