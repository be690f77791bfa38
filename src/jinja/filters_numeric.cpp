/*
 * Implements the numeric filters round, abs, int, float, sum and bool, treating booleans as the
 * integers 1 and 0 throughout. round works exactly on integers and by scaling on floats. int and
 * float read strings with parse_integer and parse_float, and int falls back to reading a float and
 * truncating it. sum adds exactly in integers until a float term appears. A failed conversion
 * returns the default argument, while arithmetic overflow is an error.
 */
#include "jinja/filters_numeric.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "jinja/filters_support.h"
#include "util/ascii.h"
#include "util/try.h"
#include "util/whitespace.h"

namespace vt::jinja {
namespace {

using builtin::invalid;
using builtin::wrong_kind;

// Common rounds halves away from zero; Ceil and Floor round toward positive and negative infinity.
enum class Rounding { Common, Ceil, Floor };

// Doubles of this size or more have no exact integer within the engine's integers.
constexpr double kIntegerLimit = 1.7e38;

bool is_integral(const Value& value) {
  return value.is_int() || value.is_bool();
}

Int integral_value(const Value& value) {
  return value.is_bool() ? Int(value.as_bool() ? 1 : 0) : value.as_int();
}

// Truncates toward zero, so -2.7 gives -2. NaN, infinities and magnitudes at or above
// kIntegerLimit give nullopt.
std::optional<Int> truncated(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= kIntegerLimit) {
    return std::nullopt;
  }
  return static_cast<Int>(value);
}

double round_double(double value, Rounding method) {
  switch (method) {
    case Rounding::Common:
      return std::round(value);
    case Rounding::Ceil:
      return std::ceil(value);
    case Rounding::Floor:
      return std::floor(value);
  }
  // Reached only for a value outside the three enumerators.
  return value;
}

std::expected<Value, Error> round_float(double value, Int precision, Rounding method) {
  // Past 308, 10^precision overflows to infinity, so the value comes back unchanged. Below -308
  // the factor would be infinite too, and the result is fixed at 0.0.
  if (precision > 308) {
    return Value::floating(value);
  }
  if (precision < -308) {
    return Value::floating(0.0);
  }
  const double factor = std::pow(10.0, static_cast<double>(precision < 0 ? -precision : precision));
  // A negative precision rounds to tens, hundreds and so on: 1234.5 with -2 gives round(12.345) *
  // 100 = 1200.0. A positive one scales up first: 1.25 with 1 gives round(12.5) / 10 = 1.3.
  const double rounded = precision < 0 ? round_double(value / factor, method) * factor
                                       : round_double(value * factor, method) / factor;
  // Scaling overflows only for values already whole at this precision.
  return Value::floating(std::isfinite(rounded) ? rounded : value);
}

std::expected<Value, Error> round_integer(Int value, Int precision, Rounding method) {
  // An integer is already exact at zero or more decimal places, so it is returned as is.
  if (precision >= 0) {
    return Value::integer(value);
  }
  if (precision < -38) {
    return std::unexpected(invalid("round", "precision out of range"));
  }
  Int factor = 1;
  for (Int i = 0; i < -precision; ++i) {
    factor *= 10;
  }
  Int quotient = value / factor;
  const Int remainder = value % factor;
  const Int magnitude = remainder < 0 ? -remainder : remainder;
  // Rounds from the truncated quotient. For 150 with -2, the factor is 100, the quotient 1 and the
  // remainder 50. Common gives 2 (50 >= 50), so the result is 200. For -150 the remainder is -50:
  // Common gives -200, Floor gives -2 * 100 = -200, and Ceil keeps -100.
  if (method == Rounding::Common && magnitude >= factor - magnitude) {
    quotient += value < 0 ? -1 : 1;
  } else if (method == Rounding::Ceil && remainder > 0) {
    quotient += 1;
  } else if (method == Rounding::Floor && remainder < 0) {
    quotient -= 1;
  }
  Int result = 0;
  // Multiplying back by the factor can overflow for large quotients; that case is an error rather
  // than a wrapped result.
  if (__builtin_mul_overflow(quotient, factor, &result)) {
    return std::unexpected(invalid("round", "result out of range"));
  }
  return Value::integer(result);
}

// Digits with single underscores between them, as Python's number literals allow.
bool valid_digit_groups(std::string_view digits, bool (*is_digit)(char)) {
  // "1_000" passes, while "_1", "1_" and "1__0" fail. Reading digits[i + 1] stays in range because
  // the last character is never '_'.
  if (digits.empty() || digits.front() == '_' || digits.back() == '_') {
    return false;
  }
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (digits[i] == '_' ? digits[i + 1] == '_' : !is_digit(digits[i])) {
      return false;
    }
  }
  return true;
}

bool is_decimal_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alphanumeric(char c) {
  return is_decimal_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int digit_value(char c) {
  if (is_decimal_digit(c)) {
    return c - '0';
  }
  // Letters map case-insensitively to 10..35 ('a' or 'A' is 10, 'z' is 35); the caller rejects any
  // digit at or above the base.
  return ascii::to_lower(c) - 'a' + 10;
}

bool starts_with_prefix(std::string_view text, char letter) {
  return text.size() >= 2 && text[0] == '0' && ascii::to_lower(text[1]) == letter;
}

// Python's int(text, base): surrounding white space, a sign, a base prefix where the base allows
// it (base 0 reads it to choose the base), underscores between digits.
std::optional<Int> parse_integer(std::string_view text, int base) {
  text = whitespace::trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // With base 0 the first matching prefix chooses the base, and with a matching explicit base the
  // prefix is skipped. Once the base is set, a later letter can match only the same base, so at
  // most one prefix is removed.
  constexpr std::array<std::pair<char, int>, 3> kPrefixes{{{'x', 16}, {'o', 8}, {'b', 2}}};
  bool prefixed = false;
  for (const auto& [letter, prefix_base] : kPrefixes) {
    if ((base == 0 || base == prefix_base) && starts_with_prefix(text, letter)) {
      base = prefix_base;
      text.remove_prefix(2);
      prefixed = true;
    }
  }
  // One underscore may follow a prefix, as in "0x_ff".
  if (prefixed && !text.empty() && text.front() == '_') {
    text.remove_prefix(1);
  }
  if (base == 0) {
    // Decimal without a prefix: a leading zero is allowed only in zero itself.
    base = 10;
    // "007" is refused, while "0", "000" and "0_0" are accepted.
    if (text.size() > 1 && text.front() == '0' &&
        text.find_first_not_of("0_") != std::string_view::npos) {
      return std::nullopt;
    }
  }
  if (!valid_digit_groups(text, is_alphanumeric)) {
    return std::nullopt;
  }
  Int value = 0;
  for (const char c : text) {
    if (c == '_') {
      continue;
    }
    const int digit = digit_value(c);
    // The value builds up as value * base - digit, so "-12" goes 0 → -1 → -12. A digit not below
    // the base, or an overflow, gives nullopt.
    if (digit >= base || __builtin_mul_overflow(value, Int(base), &value) ||
        __builtin_sub_overflow(value, Int(digit), &value)) {
      return std::nullopt;
    }
  }
  // Accumulated on the negative side, where the most negative value also fits.
  if (!negative && __builtin_mul_overflow(value, Int(-1), &value)) {
    return std::nullopt;
  }
  return value;
}

// Python's float(text): surrounding white space, a sign, "inf", "infinity" or "nan" in any case,
// or a decimal literal with underscores between digits.
std::optional<double> parse_float(std::string_view text) {
  text = whitespace::trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::string lowered = ascii::lowered(text);
  double value = 0.0;
  // The sign was removed earlier and is applied at the end, so "-inf" and "+NaN" are accepted.
  if (lowered == "inf" || lowered == "infinity") {
    value = INFINITY;
  } else if (lowered == "nan") {
    value = NAN;
  } else {
    const std::size_t exponent_at = lowered.find('e');
    const std::string_view mantissa = std::string_view(lowered).substr(0, exponent_at);
    const std::size_t point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    // Either the whole or the fractional part may be empty but not both, so "5." and ".5" are read
    // while "." is refused.
    const bool mantissa_ok = (whole.empty() || valid_digit_groups(whole, is_decimal_digit)) &&
                             (fraction.empty() || valid_digit_groups(fraction, is_decimal_digit)) &&
                             !(whole.empty() && fraction.empty());
    bool exponent_ok = true;
    if (exponent_at != std::string::npos) {
      std::string_view exponent = std::string_view(lowered).substr(exponent_at + 1);
      if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
        exponent.remove_prefix(1);
      }
      // An exponent needs at least one digit after its optional sign, so "1e" and "1e+" fail.
      exponent_ok = valid_digit_groups(exponent, is_decimal_digit);
    }
    if (!mantissa_ok || !exponent_ok) {
      return std::nullopt;
    }
    // Underscores are stripped only after the checks above. from_chars must then consume the whole
    // string, which also refuses leftovers such as hex letters.
    std::string digits;
    for (const char c : lowered) {
      if (c != '_') {
        digits += c;
      }
    }
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ptr != digits.data() + digits.size()) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

}  // namespace

std::expected<Value, Error> round_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 2>{"precision", "method"}, 0));
  VT_ASSIGN_OR_RETURN(const Int precision, builtin::int_argument("round", bound[0], 0));
  Rounding method = Rounding::Common;
  // A method that is not a string is read as empty text and so fails the name check.
  if (!builtin::is_absent(bound[1])) {
    const Value& name = *bound[1];
    const std::string_view text = name.is_string() ? name.as_string() : std::string_view();
    if (text == "ceil") {
      method = Rounding::Ceil;
    } else if (text == "floor") {
      method = Rounding::Floor;
    } else if (text != "common") {
      return std::unexpected(invalid("round", "method must be common, ceil or floor"));
    }
  }
  // An integer or boolean input gives an integer result; only a float input gives a float.
  if (is_integral(input)) {
    return round_integer(integral_value(input), precision, method);
  }
  if (!input.is_float()) {
    return std::unexpected(wrong_kind("round", "a number", input));
  }
  return round_float(input.as_float(), precision, method);
}

std::expected<Value, Error> abs_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  if (input.is_float()) {
    return Value::floating(std::fabs(input.as_float()));
  }
  if (!is_integral(input)) {
    return std::unexpected(wrong_kind("abs", "a number", input));
  }
  const Int value = integral_value(input);
  Int magnitude = value;
  // Negating the most negative Int overflows; that case is an error rather than a wrapped result.
  if (value < 0 && __builtin_mul_overflow(value, Int(-1), &magnitude)) {
    return std::unexpected(invalid("abs", "result out of range"));
  }
  return Value::integer(magnitude);
}

std::expected<Value, Error> int_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 2>{"default", "base"}, 0));
  VT_ASSIGN_OR_RETURN(const Int base, builtin::int_argument("int", bound[1], 10));
  if (base != 0 && (base < 2 || base > 36)) {
    return std::unexpected(invalid("int", "base must be 0 or between 2 and 36"));
  }
  // The default is 0 when none is given. A given default is returned as it is, of whatever kind.
  const Value fallback = bound[0] ? *bound[0] : Value::integer(0);
  // An integer or boolean is returned at once, without regard to the base.
  if (is_integral(input)) {
    return Value::integer(integral_value(input));
  }
  std::optional<Int> converted;
  if (input.is_float()) {
    converted = truncated(input.as_float());
  } else if (input.is_string()) {
    converted = parse_integer(input.as_string(), static_cast<int>(base));
    if (!converted) {
      // "4.7" reads as a float and truncates, as int(float(text)) would.
      if (const auto number = parse_float(input.as_string())) {
        converted = truncated(*number);
      }
    }
  }
  // Any failure falls back to the default: undefined, a list, or "ff" with base 10 (where
  // parse_float fails too).
  return converted ? Value::integer(*converted) : fallback;
}

std::expected<Value, Error> float_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound, args.bind(std::array<std::string_view, 1>{"default"}, 0));
  if (input.is_float()) {
    return input;
  }
  if (is_integral(input)) {
    return Value::floating(static_cast<double>(integral_value(input)));
  }
  if (input.is_string()) {
    if (const auto number = parse_float(input.as_string())) {
      return Value::floating(*number);
    }
  }
  // A string that does not parse, or an input of any other kind, gives the default, which is 0.0
  // when none is given.
  return bound[0] ? *bound[0] : Value::floating(0.0);
}

std::expected<Value, Error> sum_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 2>{"attribute", "start"}, 0));
  std::optional<builtin::AttributePath> path;
  if (!builtin::is_absent(bound[0])) {
    VT_ASSIGN_OR_RETURN(path, builtin::AttributePath::parse("sum", *bound[0]));
  }
  // The start defaults to the integer 0; a boolean start counts as 1 or 0.
  Value total = builtin::is_absent(bound[1]) ? Value::integer(0) : *bound[1];
  if (!total.is_number() && !total.is_bool()) {
    return std::unexpected(wrong_kind("sum", "a number to start from", total));
  }
  VT_ASSIGN_OR_RETURN(const Iteration items, builtin::iterate("sum", input));
  // Integers add exactly until a float joins the sum.
  const auto add = [&](const Value& term) -> std::expected<void, Error> {
    if (!term.is_number() && !term.is_bool()) {
      return std::unexpected(wrong_kind("sum", "numbers", term));
    }
    // For [1, 2.5, 3], the total goes 1 (integer), then 3.5 (float), then 6.5. Once the total is a
    // float, every later term is added as a double.
    if (is_integral(total) && is_integral(term)) {
      Int result = 0;
      if (__builtin_add_overflow(integral_value(total), integral_value(term), &result)) {
        return std::unexpected(invalid("sum", "result out of range"));
      }
      total = Value::integer(result);
    } else {
      total = Value::floating(total.to_double() + term.to_double());
    }
    return {};
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    Value term = items.at(i);
    // With `attribute`, each item is replaced by the value its path leads to before being added.
    if (path) {
      VT_ASSIGN_OR_RETURN(term, path->lookup(term));
    }
    VT_TRY(add(term));
  }
  return total;
}

std::expected<Value, Error> bool_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  // Uses the same truth test as the engine's conditions, so the result is always a boolean.
  return Value::boolean(is_true(input));
}

}  // namespace vt::jinja
