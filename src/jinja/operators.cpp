/*
 * Evaluates template operators on values: binary and unary operators and slicing. apply_binary
 * handles concatenation, equality, ordering and membership itself and passes every other operator
 * to arithmetic. arithmetic tries two integers first (booleans count as 0 and 1), then any mix of
 * numbers as doubles, then string and sequence joining with +, then repetition with *. Every
 * failure comes back as an InvalidOperation Error inside std::expected, so integer overflow and
 * division by zero are reported instead of wrapping or trapping.
 */
#include "jinja/operators.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "jinja/int128.h"
#include "util/try.h"
#include "util/utf8.h"

namespace vt::jinja {

namespace {

// Builds the error for an operator that has no meaning for the two kinds, naming the operator and
// both kind names.
Error unsupported(BinaryOp op, const Value& left, const Value& right) {
  return Error(ErrorKind::InvalidOperation, "tried to use " + std::string(binary_symbol(op)) +
                                                " operator on unsupported types " +
                                                std::string(kind_name(left.kind())) + " and " +
                                                std::string(kind_name(right.kind())));
}

// Builds the error for operands of the right kinds whose result cannot be produced, such as
// division by zero or integer overflow; the message shows both operands as text.
Error incalculable(BinaryOp op, const Value& left, const Value& right) {
  return Error(ErrorKind::InvalidOperation, "unable to calculate " + to_text(left) + " " +
                                                std::string(binary_symbol(op)) + " " +
                                                to_text(right));
}

// Booleans count as the integers 0 and 1 in arithmetic.
std::optional<Int> integer_of(const Value& v) {
  if (v.is_int()) {
    return v.as_int();
  }
  if (v.is_bool()) {
    return Int(v.as_bool() ? 1 : 0);
  }
  return std::nullopt;
}

bool is_numeric(const Value& v) {
  return v.is_number() || v.is_bool();
}

// Rounds the quotient toward negative infinity. C++ division truncates toward zero, so a nonzero
// remainder with operands of opposite sign needs one less: -7 / 2 truncates to -3, leaves
// remainder -1, and gives -4.
Int floor_div(Int a, Int b) {
  Int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) {
    --q;
  }
  return q;
}

// Gives the remainder the sign of the divisor, matching floor_div: -7 % 2 is -1 in C++, its sign
// differs from 2, so 2 is added and the result is 1.
Int floor_mod(Int a, Int b) {
  Int r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) {
    r += b;
  }
  return r;
}

// Applies the same sign rule to std::fmod: fmod(-7.5, 2) is -1.5, which becomes 0.5.
double float_mod(double a, double b) {
  double r = std::fmod(a, b);
  if (r != 0 && ((r < 0) != (b < 0))) {
    r += b;
  }
  return r;
}

// Every step uses checked helpers, so a result that does not fit makes ok false and yields
// incalculable rather than a wrapped value. left and right are passed only for error messages.
std::expected<Value, Error> integer_arithmetic(BinaryOp op, Int a, Int b, const Value& left,
                                               const Value& right) {
  Int result = 0;
  bool ok = true;
  switch (op) {
    case BinaryOp::Add:
      ok = checked_add(a, b, result);
      break;
    case BinaryOp::Sub:
      ok = checked_sub(a, b, result);
      break;
    case BinaryOp::Mul:
      ok = checked_mul(a, b, result);
      break;
    // True division always yields a float, even for two integers: 7 / 2 gives 3.5.
    case BinaryOp::Div:
      if (b == 0) {
        return std::unexpected(incalculable(op, left, right));
      }
      return Value::floating(static_cast<double>(a) / static_cast<double>(b));
    case BinaryOp::FloorDiv:
    case BinaryOp::Mod: {
      // The most negative value divided by -1 is the one quotient that does not fit.
      const Int min = Int(1) << 127;
      if (b == 0 || (op == BinaryOp::FloorDiv && a == min && b == -1)) {
        return std::unexpected(incalculable(op, left, right));
      }
      // A divisor of -1 is answered directly, so a / -1 and a % -1 are never computed; for the
      // most negative value those overflow in C++. The quotient is then -a, which the check above
      // keeps in range, and the remainder is always 0.
      if (b == -1) {
        result = op == BinaryOp::FloorDiv ? -a : 0;
      } else {
        result = op == BinaryOp::FloorDiv ? floor_div(a, b) : floor_mod(a, b);
      }
      break;
    }
    // A negative exponent gives a float, as in 2 ** -1 = 0.5. Otherwise it squares and multiplies
    // over the exponent's bits: 3 ** 5 sets result to 3 and base to 9, squares base to 81, then
    // sets result to 243.
    case BinaryOp::Pow: {
      if (b < 0) {
        // Zero to a negative power divides by zero.
        if (a == 0) {
          return std::unexpected(incalculable(op, left, right));
        }
        return Value::floating(std::pow(static_cast<double>(a), static_cast<double>(b)));
      }
      result = 1;
      Int base = a;
      Int exponent = b;
      while (ok && exponent > 0) {
        if (exponent & 1) {
          ok = checked_mul(result, base, result);
        }
        exponent >>= 1;
        // The base is not squared after the last bit, so a square that the result never uses
        // cannot report a false overflow.
        if (exponent > 0) {
          ok = ok && checked_mul(base, base, base);
        }
      }
      break;
    }
    // Operators that are not arithmetic, such as Concat or comparisons when reached here, are
    // unsupported on numbers.
    default:
      return std::unexpected(unsupported(op, left, right));
  }
  if (!ok) {
    return std::unexpected(incalculable(op, left, right));
  }
  return Value::integer(result);
}

std::expected<Value, Error> float_arithmetic(BinaryOp op, double a, double b, const Value& left,
                                             const Value& right) {
  // The float path follows IEEE arithmetic, so +, -, * and ** may give infinities or NaN. Only a
  // zero divisor is refused, for /, // and %.
  switch (op) {
    case BinaryOp::Add:
      return Value::floating(a + b);
    case BinaryOp::Sub:
      return Value::floating(a - b);
    case BinaryOp::Mul:
      return Value::floating(a * b);
    case BinaryOp::Div:
      if (b == 0) {
        return std::unexpected(incalculable(op, left, right));
      }
      return Value::floating(a / b);
    case BinaryOp::FloorDiv:
      if (b == 0) {
        return std::unexpected(incalculable(op, left, right));
      }
      return Value::floating(std::floor(a / b));
    case BinaryOp::Mod:
      if (b == 0) {
        return std::unexpected(incalculable(op, left, right));
      }
      return Value::floating(float_mod(a, b));
    case BinaryOp::Pow:
      return Value::floating(std::pow(a, b));
    default:
      return std::unexpected(unsupported(op, left, right));
  }
}

// Texts and sequences repeated `count` times (`"ab" * 2`).
std::expected<Value, Error> repeat(const Value& subject, Int count) {
  // The caller passes only a string or a sequence, and the emptiness test reads whichever one it
  // is. A negative count or an empty subject gives zero repetitions, so "" * 10**30 is just "".
  // Other counts are capped at 2^62 before the cast to size_t.
  const bool empty =
      subject.is_string() ? subject.as_string().empty() : subject.sequence_size() == 0;
  // Nothing repeated any number of times is nothing, at once.
  const std::size_t times =
      count < 0 || empty ? 0 : static_cast<std::size_t>(std::min<Int>(count, Int(1) << 62));
  if (subject.is_string()) {
    const std::string_view text = subject.as_string();
    // Total text is limited to 2^30 bytes. The limit is checked by division, so times * size is
    // never computed when it could overflow.
    if (!text.empty() && times > (std::size_t(1) << 30) / text.size()) {
      return std::unexpected(Error(ErrorKind::InvalidOperation, "repeated text is too long"));
    }
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
      out += text;
    }
    return Value::string(std::move(out));
  }
  const std::size_t size = subject.sequence_size();
  // Repeated sequences are limited to 2^24 items in all, checked the same way.
  if (size != 0 && times > (std::size_t(1) << 24) / size) {
    return std::unexpected(Error(ErrorKind::InvalidOperation, "repeated sequence is too long"));
  }
  std::vector<Value> items;
  items.reserve(size * times);
  for (std::size_t i = 0; i < times; ++i) {
    for (std::size_t j = 0; j < size; ++j) {
      items.push_back(subject.sequence_at(j));
    }
  }
  return Value::sequence(std::move(items));
}

// The order of tests decides the result kind: True + 1 is the integer 2, 1 + 2.5 is a float, and
// "a" + 1 falls through to unsupported.
std::expected<Value, Error> arithmetic(BinaryOp op, const Value& left, const Value& right) {
  const auto a = integer_of(left);
  const auto b = integer_of(right);
  if (a && b) {
    return integer_arithmetic(op, *a, *b, left, right);
  }
  if (is_numeric(left) && is_numeric(right)) {
    return float_arithmetic(op, left.to_double(), right.to_double(), left, right);
  }
  if (op == BinaryOp::Add) {
    if (left.is_string() && right.is_string()) {
      std::string out(left.as_string());
      out += right.as_string();
      return Value::string(std::move(out));
    }
    if (left.is_sequence() && right.is_sequence()) {
      return Value::concatenate(left, right);
    }
  }
  if (op == BinaryOp::Mul) {
    // The count may be on either side and may be a boolean, so "ab" * 2 and 2 * "ab" both give
    // "abab", and [1] * False gives an empty sequence.
    if ((left.is_string() || left.is_sequence()) && b) {
      return repeat(left, *b);
    }
    if (a && (right.is_string() || right.is_sequence())) {
      return repeat(right, *a);
    }
  }
  return std::unexpected(unsupported(op, left, right));
}

// Undefined contains nothing and is not an error. A string holds only substrings, so 1 in "123" is
// false. A mapping is searched by key. A namespace is searched only by string name. Any other
// container is an error.
std::expected<bool, Error> contains(const Value& container, const Value& item) {
  switch (container.kind()) {
    case Value::Kind::Undefined:
      return false;
    case Value::Kind::String:
      return item.is_string() &&
             container.as_string().find(item.as_string()) != std::string_view::npos;
    case Value::Kind::Sequence:
      for (std::size_t i = 0; i < container.sequence_size(); ++i) {
        if (equals(container.sequence_at(i), item)) {
          return true;
        }
      }
      return false;
    case Value::Kind::Mapping:
      return !container.mapping_get(item).is_undefined();
    case Value::Kind::Namespace:
      return item.is_string() && !container.as_namespace()->get(item.as_string()).is_undefined();
    default:
      return std::unexpected(
          Error(ErrorKind::InvalidOperation, "cannot perform a containment check on this value"));
  }
}

// The default branch handles Ge. An unordered result, as with NaN or kinds that cannot be
// compared, makes all four comparisons false.
bool ordered(BinaryOp op, std::partial_ordering order) {
  switch (op) {
    case BinaryOp::Lt:
      return order == std::partial_ordering::less;
    case BinaryOp::Le:
      return order == std::partial_ordering::less || order == std::partial_ordering::equivalent;
    case BinaryOp::Gt:
      return order == std::partial_ordering::greater;
    default:
      return order == std::partial_ordering::greater || order == std::partial_ordering::equivalent;
  }
}

}  // namespace

std::string_view binary_symbol(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add:
      return "+";
    case BinaryOp::Sub:
      return "-";
    case BinaryOp::Mul:
      return "*";
    case BinaryOp::Div:
      return "/";
    case BinaryOp::FloorDiv:
      return "//";
    case BinaryOp::Mod:
      return "%";
    case BinaryOp::Pow:
      return "**";
    case BinaryOp::Concat:
      return "~";
    case BinaryOp::Eq:
      return "==";
    case BinaryOp::Ne:
      return "!=";
    case BinaryOp::Lt:
      return "<";
    case BinaryOp::Le:
      return "<=";
    case BinaryOp::Gt:
      return ">";
    case BinaryOp::Ge:
      return ">=";
    case BinaryOp::In:
      return "in";
    case BinaryOp::NotIn:
      return "not in";
  }
  // Reached only for a value outside the enumerators, because every case above returns.
  return "?";
}

// Membership reverses the operands: in "a in b", b is the container, so contains is called with
// right first.
std::expected<Value, Error> apply_binary(BinaryOp op, const Value& left, const Value& right) {
  switch (op) {
    // Concatenation accepts any kinds, because both operands are printed as text.
    case BinaryOp::Concat: {
      std::string out;
      append_printed(out, left);
      append_printed(out, right);
      return Value::string(std::move(out));
    }
    case BinaryOp::Eq:
      return Value::boolean(equals(left, right));
    case BinaryOp::Ne:
      return Value::boolean(!equals(left, right));
    case BinaryOp::Lt:
    case BinaryOp::Le:
    case BinaryOp::Gt:
    case BinaryOp::Ge:
      return Value::boolean(ordered(op, compare(left, right)));
    case BinaryOp::In:
    case BinaryOp::NotIn: {
      VT_ASSIGN_OR_RETURN(const bool found, contains(right, left));
      return Value::boolean(found == (op == BinaryOp::In));
    }
    default:
      return arithmetic(op, left, right);
  }
}

// Negation is computed as 0 - value with an overflow check, so the most negative integer cannot be
// negated. Booleans negate as integers, so -True is -1.
std::expected<Value, Error> negate(const Value& value) {
  if (const auto i = integer_of(value)) {
    Int result;
    if (!checked_sub(0, *i, result)) {
      return std::unexpected(
          Error(ErrorKind::InvalidOperation, "unable to calculate -" + to_text(value)));
    }
    return Value::integer(result);
  }
  if (value.is_float()) {
    return Value::floating(-value.as_float());
  }
  return std::unexpected(
      Error(ErrorKind::InvalidOperation,
            "tried to use - operator on unsupported type " + std::string(kind_name(value.kind()))));
}

// Unary plus turns a boolean into its integer and returns numbers as they are; anything else is an
// error.
std::expected<Value, Error> unary_plus(const Value& value) {
  if (is_numeric(value)) {
    return value.is_bool() ? Value::integer(value.as_bool() ? 1 : 0) : value;
  }
  return std::unexpected(
      Error(ErrorKind::InvalidOperation,
            "tried to use + operator on unsupported type " + std::string(kind_name(value.kind()))));
}

namespace {

// A slice bound: absent (none or undefined) or an integer.
std::expected<std::optional<Int>, Error> bound_of(const Value* v) {
  // A null pointer means the bound was not written, and none or undefined count the same way.
  // Floats are refused as bounds, and booleans count as 0 and 1.
  if (v == nullptr || v->is_none() || v->is_undefined()) {
    return std::optional<Int>();
  }
  if (const auto i = integer_of(*v)) {
    return std::optional<Int>(*i);
  }
  return std::unexpected(Error(ErrorKind::InvalidOperation, "cannot slice by a value of type " +
                                                                std::string(kind_name(v->kind()))));
}

// The positions a slice takes from a sequence of `size` items, in order.
std::vector<std::size_t> slice_positions(std::size_t size, std::optional<Int> start,
                                         std::optional<Int> stop, Int step) {
  // Negative bounds count back from the end, and clamping differs by direction. Forward slices
  // keep bounds in [0, n]. Backward slices keep them in [-1, n-1], where -1 means before the first
  // item. For size 5: step -2 with no bounds gives positions 4, 2, 0. Start -2 with step 1 begins
  // at position 3.
  const Int n = static_cast<Int>(size);
  auto clamp = [&](std::optional<Int> bound, Int fallback, Int low, Int high) {
    if (!bound) {
      return fallback;
    }
    Int b = *bound < 0 ? *bound + n : *bound;
    return b < low ? low : (b > high ? high : b);
  };
  std::vector<std::size_t> positions;
  if (step > 0) {
    const Int first = clamp(start, 0, 0, n);
    const Int last = clamp(stop, n, 0, n);
    for (Int i = first; i < last; i += step) {
      positions.push_back(static_cast<std::size_t>(i));
    }
  } else {
    const Int first = clamp(start, n - 1, -1, n - 1);
    const Int last = clamp(stop, -1, -1, n - 1);
    for (Int i = first; i > last; i += step) {
      positions.push_back(static_cast<std::size_t>(i));
    }
  }
  return positions;
}

}  // namespace

std::expected<Value, Error> slice(const Value& value, const Value* start, const Value* stop,
                                  const Value* step) {
  VT_ASSIGN_OR_RETURN(const std::optional<Int> first, bound_of(start));
  VT_ASSIGN_OR_RETURN(const std::optional<Int> last, bound_of(stop));
  VT_ASSIGN_OR_RETURN(const std::optional<Int> stride, bound_of(step));
  const Int by = stride.value_or(1);
  // The step is checked before the value's kind, so a zero step is an error even on undefined.
  if (by == 0) {
    return std::unexpected(Error(ErrorKind::InvalidOperation, "cannot slice by step size of 0"));
  }
  if (value.is_undefined()) {
    return std::unexpected(Error(ErrorKind::UndefinedError));
  }
  // Strings are sliced by code point, not by byte. offsets holds the start of each scalar plus a
  // final end offset, so scalar i spans offsets[i] to offsets[i+1]. For "aé" the offsets are 0, 1,
  // 3, so [1:] copies bytes 1 to 3.
  if (value.is_string()) {
    const std::string_view text = value.as_string();
    std::vector<std::size_t> offsets;
    offsets.reserve(text.size() + 1);
    for (std::size_t pos = 0; pos < text.size();) {
      offsets.push_back(pos);
      utf8::next_scalar(text, pos);
    }
    const std::size_t count = offsets.size();
    offsets.push_back(text.size());
    std::string out;
    for (const std::size_t i : slice_positions(count, first, last, by)) {
      out.append(text, offsets[i], offsets[i + 1] - offsets[i]);
    }
    return Value::string(std::move(out));
  }
  if (value.is_sequence()) {
    std::vector<Value> items;
    for (const std::size_t i : slice_positions(value.sequence_size(), first, last, by)) {
      items.push_back(value.sequence_at(i));
    }
    return Value::sequence(std::move(items));
  }
  return std::unexpected(
      Error(ErrorKind::InvalidOperation,
            "cannot slice a value of type " + std::string(kind_name(value.kind()))));
}

}  // namespace vt::jinja
