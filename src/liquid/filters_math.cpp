// Arithmetic filters. Integers stay integers while the result fits 64 bits and become floats
// when it does not; division and modulo round towards negative infinity.
#include <algorithm>
#include <cmath>
#include <limits>

#include "liquid/filter_support.h"
#include "liquid/number.h"

namespace vt::liquid {

namespace {

using Result = std::expected<Value, Error>;

Value integral(double d) {
  // Values in [-2^63, 2^63) convert exactly to int64; anything outside, NaN included, stays a
  // float.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    return Value::integer(static_cast<std::int64_t>(d));
  }
  return Value::number(d);
}

// Applies an operation to two numbers: on integers through `exact`, which reports overflow as
// the compiler's checked-arithmetic builtins do, and on floats (or after overflow) through
// `real`.
template <class Exact, class Real>
Value arithmetic(const Value& input, const Value& operand, Exact exact, Real real) {
  const Number a = to_number(input);
  const Number b = to_number(operand);
  std::int64_t result = 0;
  // exact returns true on overflow, and the operation is then redone in doubles: INT64_MAX plus 1
  // gives about 9.223372036854776e18.
  if (a.is_float || b.is_float || exact(a.integer, b.integer, &result)) {
    return Value::number(real(a.as_double(), b.as_double()));
  }
  return Value::integer(result);
}

Result plus(const Value& input, const FilterArgs& args) {
  return arithmetic(
      input, args.positional[0],
      [](std::int64_t a, std::int64_t b, std::int64_t* r) {
        return __builtin_add_overflow(a, b, r);
      },
      [](double a, double b) { return a + b; });
}

Result minus(const Value& input, const FilterArgs& args) {
  return arithmetic(
      input, args.positional[0],
      [](std::int64_t a, std::int64_t b, std::int64_t* r) {
        return __builtin_sub_overflow(a, b, r);
      },
      [](double a, double b) { return a - b; });
}

Result times(const Value& input, const FilterArgs& args) {
  return arithmetic(
      input, args.positional[0],
      [](std::int64_t a, std::int64_t b, std::int64_t* r) {
        return __builtin_mul_overflow(a, b, r);
      },
      [](double a, double b) { return a * b; });
}

Error division_by_zero() {
  return Error("Division by zero");
}

bool is_zero(const Number& n) {
  // Negative zero compares equal to 0 as well, so it also counts as a zero divisor.
  return n.is_float ? n.real == 0 : n.integer == 0;
}

Result divided_by(const Value& input, const FilterArgs& args) {
  const Number a = to_number(input);
  const Number b = to_number(args.positional[0]);
  if (is_zero(b)) {
    return std::unexpected(division_by_zero());
  }
  if (a.is_float || b.is_float) {
    return Value::number(a.as_double() / b.as_double());
  }
  // INT64_MIN / -1 would be 2^63, which does not fit, so it is returned as a float.
  if (a.integer == std::numeric_limits<std::int64_t>::min() && b.integer == -1) {
    return Value::number(-a.as_double());
  }
  // C++ division truncates toward zero, so the quotient is decremented when there is a remainder
  // and the signs differ: -7 / 2 gives -3, then -4.
  std::int64_t quotient = a.integer / b.integer;
  if ((a.integer % b.integer != 0) && ((a.integer < 0) != (b.integer < 0))) {
    --quotient;
  }
  return Value::integer(quotient);
}

Result modulo(const Value& input, const FilterArgs& args) {
  const Number a = to_number(input);
  const Number b = to_number(args.positional[0]);
  if (is_zero(b)) {
    return std::unexpected(division_by_zero());
  }
  if (a.is_float || b.is_float) {
    // fmod keeps the dividend's sign, so the result is shifted into the divisor's sign: fmod(-7,
    // 3) is -1, which becomes 2.
    double r = std::fmod(a.as_double(), b.as_double());
    if (r != 0 && ((r < 0) != (b.as_double() < 0))) {
      r += b.as_double();
    }
    return Value::number(r);
  }
  // Any integer modulo -1 is 0, and answering early avoids INT64_MIN % -1, which is undefined
  // behaviour in C++.
  if (b.integer == -1) {
    return Value::integer(0);
  }
  std::int64_t r = a.integer % b.integer;
  // For example -7 % 3 is -1 and becomes 2, while 7 % -3 is 1 and becomes -2.
  if (r != 0 && ((r < 0) != (b.integer < 0))) {
    r += b.integer;
  }
  return Value::integer(r);
}

Result abs(const Value& input, const FilterArgs&) {
  const Number n = to_number(input);
  if (n.is_float) {
    return Value::number(std::fabs(n.real));
  }
  // The magnitude of INT64_MIN does not fit in int64, so it is returned as a float.
  if (n.integer == std::numeric_limits<std::int64_t>::min()) {
    return Value::number(-n.as_double());
  }
  return Value::integer(n.integer < 0 ? -n.integer : n.integer);
}

Result ceil(const Value& input, const FilterArgs&) {
  const Number n = to_number(input);
  // Integers pass through unchanged; a float result becomes an integer when it fits.
  return n.is_float ? integral(std::ceil(n.real)) : n.to_value();
}

Result floor(const Value& input, const FilterArgs&) {
  const Number n = to_number(input);
  return n.is_float ? integral(std::floor(n.real)) : n.to_value();
}

Result round(const Value& input, const FilterArgs& args) {
  const Number n = to_number(input);
  const Number digits_number = args.positional.empty() ? Number{} : to_number(args.positional[0]);
  // Any digit count past a double's range rounds the same as the bound; clamping first keeps the
  // conversion of a huge or non-finite argument defined.
  const double kDigitBound = 1000.0;
  // Integer digit counts are used as they are, NaN counts as 0, and float counts are clamped and
  // then truncated, so 2.7 becomes 2.
  const std::int64_t digits =
      !digits_number.is_float ? digits_number.integer
      : std::isnan(digits_number.real)
          ? 0
          : static_cast<std::int64_t>(std::clamp(digits_number.real, -kDigitBound, kDigitBound));
  if (!n.is_float) {
    if (digits >= 0) {
      return n.to_value();
    }
    // A unit of 10^19 would not fit in int64, so these digit counts return 0.
    if (digits < -18) {
      return Value::integer(0);
    }
    // Halves round away from zero, as for floats.
    std::int64_t unit = 1;
    for (std::int64_t i = 0; i < -digits; ++i) {
      unit *= 10;
    }
    // The remainder takes n's sign: 1250 at -2 digits gives unit 100 and remainder 50, and since
    // 100 >= 100 the step is 100, giving 1300; -1250 gives -1300.
    const std::int64_t remainder = n.integer % unit;
    std::int64_t rounded = n.integer - remainder;
    const std::int64_t step = remainder * 2 >= unit ? unit : remainder * 2 <= -unit ? -unit : 0;
    // Near the ends of the integer range the rounded value may not fit; it continues as a float,
    // as other arithmetic past 64 bits does.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // The bound test runs before the addition so that rounded + step can never overflow.
    if ((step > 0 && rounded > kMax - step) || (step < 0 && rounded < kMin - step)) {
      return Value::number(static_cast<double>(rounded) + static_cast<double>(step));
    }
    return Value::integer(rounded + step);
  }
  if (digits == 0) {
    return integral(std::round(n.real));
  }
  if (digits < -300) {
    return Value::integer(0);
  }
  // Past 15 digits rounding changes nothing a double can show, and infinities and NaN are returned
  // unchanged.
  if (digits > 15 || !std::isfinite(n.real)) {
    return Value::number(n.real);
  }
  const double scale = std::pow(10.0, static_cast<double>(digits));
  // 3.14159 at 2 digits scales to 314.159, rounds to 314 and divides back to 3.14.
  return Value::number(std::round(n.real * scale) / scale);
}

// Two integers compare exactly: as doubles, integers past 2^53 would tie with their neighbours.
bool less(const Number& a, const Number& b) {
  if (!a.is_float && !b.is_float) {
    return a.integer < b.integer;
  }
  return a.as_double() < b.as_double();
}

Result at_least(const Value& input, const FilterArgs& args) {
  const Number a = to_number(input);
  const Number b = to_number(args.positional[0]);
  // On a tie the input is kept, so at_least(5, 5.0) returns the integer 5.
  return (less(a, b) ? b : a).to_value();
}

Result at_most(const Value& input, const FilterArgs& args) {
  const Number a = to_number(input);
  const Number b = to_number(args.positional[0]);
  // On a tie this likewise keeps the input, and mixed kinds are compared as doubles.
  return (less(b, a) ? b : a).to_value();
}

constexpr FilterSpec kMathFilters[] = {
    {"abs", abs, 0, 0},     {"at_least", at_least, 1, 1},     {"at_most", at_most, 1, 1},
    {"ceil", ceil, 0, 0},   {"divided_by", divided_by, 1, 1}, {"floor", floor, 0, 0},
    {"minus", minus, 1, 1}, {"modulo", modulo, 1, 1},         {"plus", plus, 1, 1},
    {"round", round, 0, 1}, {"times", times, 1, 1},
};

}  // namespace

std::span<const FilterSpec> math_filters() {
  return kMathFilters;
}

}  // namespace vt::liquid
