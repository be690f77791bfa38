/*
 * Implements the built-in tests: each takes the input and the call's arguments and answers true,
 * false or an error. Tests without an argument go through answer, which rejects any argument
 * given; tests that compare with one value bind it through other_of. The numeric tests share
 * whole_number, so 3, 3.0 and true-as-1 are treated alike for parity and exact division, and the
 * operator tests reuse apply_binary, so `is lt` agrees with `<`.
 */
#include "jinja/tests_builtin.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "jinja/filters_support.h"
#include "jinja/operators.h"
#include "jinja/unicode_case.h"
#include "util/try.h"

namespace vt::jinja {
namespace {

using builtin::invalid;
using builtin::wrong_kind;

std::expected<bool, Error> answer(const Args& args, bool result) {
  // Even a test whose answer is already known fails when given an argument, as in `x is none(1)`.
  VT_TRY(args.expect_none());
  return result;
}

// The one argument of a test that compares its input with something.
std::expected<const Value*, Error> other_of(const Args& args, std::string_view parameter) {
  // Any failure of bind is returned before the input is looked at.
  VT_ASSIGN_OR_RETURN(const auto bound, args.bind(std::array<std::string_view, 1>{parameter}, 1));
  return bound[0];
}

// Integers, booleans (0 and 1) and floats that hold a whole number.
std::optional<Int> whole_number(const Value& value) {
  if (value.is_int()) {
    return value.as_int();
  }
  if (value.is_bool()) {
    return Int(value.as_bool() ? 1 : 0);
  }
  // A float counts only when finite, integral and under 1e38 in magnitude: 4.0 gives 4, while 4.5,
  // inf and 1e40 give none.
  if (value.is_float() && std::isfinite(value.as_float()) &&
      value.as_float() == std::trunc(value.as_float()) && std::fabs(value.as_float()) < 1e38) {
    return static_cast<Int>(value.as_float());
  }
  return std::nullopt;
}

std::expected<bool, Error> parity(const Value& input, const Args& args, Int remainder) {
  const std::optional<Int> number = whole_number(input);
  // C++ % keeps the dividend's sign, so -3 % 2 is -1; accepting either sign makes -3 odd.
  // Non-numbers such as "4" are neither odd nor even.
  return answer(args, number && (*number % 2 == remainder || *number % 2 == -remainder));
}

// The test form of a binary operator: `x is lt 3` is `x < 3`, `x is in xs` is `x in xs`.
std::expected<bool, Error> operator_test(BinaryOp op, const Value& input, const Args& args,
                                         std::string_view parameter) {
  VT_ASSIGN_OR_RETURN(const Value* other, other_of(args, parameter));
  VT_ASSIGN_OR_RETURN(const Value result, apply_binary(op, input, *other));
  // Any error from apply_binary is returned as is; otherwise its result is read as a bool.
  return result.as_bool();
}

std::expected<bool, Error> affix(std::string_view name, const Value& input, const Args& args,
                                 bool at_start) {
  VT_ASSIGN_OR_RETURN(const Value* other, other_of(args, at_start ? "prefix" : "suffix"));
  // The argument must be a text even when the input is not; a non-text input then answers false
  // rather than failing.
  VT_ASSIGN_OR_RETURN(const std::string_view affix, builtin::string_argument(name, other));
  if (!input.is_string()) {
    return false;
  }
  const std::string_view text = input.as_string();
  return at_start ? text.starts_with(affix) : text.ends_with(affix);
}

// Identity where values have one: the same container (from the context, or made by the
// template and passed on) or engine object; plain values are the same when they are equal and of
// one kind.
bool same(const Value& a, const Value& b) {
  // Kinds must match first, so 1 is not the same as 1.0 or true.
  if (a.kind() != b.kind()) {
    return false;
  }
  switch (a.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::None:
      return true;
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::String:
      return equals(a, b);
    case Value::Kind::Float: {
      const double x = a.as_float();
      const double y = b.as_float();
      // Bits are compared, not values: 0.0 and -0.0 differ, while a NaN is the same as a bitwise
      // copy of itself.
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Value::Kind::Sequence:
      // Concatenation may extend a payload in place: the longer view is another sequence.
      return a.identity() != nullptr && a.identity() == b.identity() &&
             a.sequence_size() == b.sequence_size();
    case Value::Kind::Mapping:
      return a.identity() != nullptr && a.identity() == b.identity();
    default:
      // Remaining kinds compare by payload pointer, so they are the same only when they share one
      // object.
      return a.object_payload() == b.object_payload();
  }
}

}  // namespace

std::expected<bool, Error> undefined_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_undefined());
}

std::expected<bool, Error> defined_test(State&, const Value& input, const Args& args) {
  return answer(args, !input.is_undefined());
}

std::expected<bool, Error> none_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_none());
}

std::expected<bool, Error> safe_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_safe());
}

std::expected<bool, Error> boolean_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_bool());
}

std::expected<bool, Error> true_test(State&, const Value& input, const Args& args) {
  // Only a boolean can be true: 1 and "yes" answer false.
  return answer(args, input.is_bool() && input.as_bool());
}

std::expected<bool, Error> false_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_bool() && !input.as_bool());
}

std::expected<bool, Error> odd_test(State&, const Value& input, const Args& args) {
  return parity(input, args, 1);
}

std::expected<bool, Error> even_test(State&, const Value& input, const Args& args) {
  return parity(input, args, 0);
}

std::expected<bool, Error> divisibleby_test(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const Value* other, other_of(args, "num"));
  // Only numbers are divisible, whatever the divisor.
  if (!input.is_number() && !input.is_bool()) {
    return false;
  }
  const Value& divisor = *other;
  if (!divisor.is_number() && !divisor.is_bool()) {
    return std::unexpected(wrong_kind("divisibleby", "a number", divisor));
  }
  // Zero in any form, 0, 0.0 or false, fails rather than answering.
  if (divisor.to_double() == 0) {
    return std::unexpected(invalid("divisibleby", "division by zero"));
  }
  // Whole numbers divide exactly; a fraction on either side divides when the remainder is 0.
  const std::optional<Int> number = whole_number(input);
  const std::optional<Int> by = whole_number(divisor);
  if (number && by) {
    // -1 divides every whole number and is answered before the %, keeping the most negative Int
    // away from % -1. Example: 10 by 3 leaves 1, false.
    return *by == -1 || *number % *by == 0;
  }
  // Example: 7.5 by 2.5 leaves 0, true; 4 by 0.5 is true; 7.5 by 2 leaves 1.5, false.
  return std::fmod(input.to_double(), divisor.to_double()) == 0;
}

std::expected<bool, Error> number_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_number());
}

std::expected<bool, Error> integer_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_int());
}

std::expected<bool, Error> float_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_float());
}

std::expected<bool, Error> string_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_string());
}

std::expected<bool, Error> sequence_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_sequence());
}

std::expected<bool, Error> iterable_test(State&, const Value& input, const Args& args) {
  // Undefined counts as iterable, alongside texts, sequences and mappings; numbers and None do
  // not.
  return answer(
      args, input.is_undefined() || input.is_string() || input.is_sequence() || input.is_mapping());
}

std::expected<bool, Error> mapping_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_mapping());
}

std::expected<bool, Error> startingwith_test(State&, const Value& input, const Args& args) {
  return affix("startingwith", input, args, true);
}

std::expected<bool, Error> endingwith_test(State&, const Value& input, const Args& args) {
  return affix("endingwith", input, args, false);
}

std::expected<bool, Error> lower_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_string() && unicode_case::is_lower(input.as_string()));
}

std::expected<bool, Error> upper_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_string() && unicode_case::is_upper(input.as_string()));
}

std::expected<bool, Error> sameas_test(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const Value* other, other_of(args, "other"));
  return same(input, *other);
}

std::expected<bool, Error> eq_test(State&, const Value& input, const Args& args) {
  return operator_test(BinaryOp::Eq, input, args, "other");
}

std::expected<bool, Error> ne_test(State&, const Value& input, const Args& args) {
  return operator_test(BinaryOp::Ne, input, args, "other");
}

std::expected<bool, Error> lt_test(State&, const Value& input, const Args& args) {
  return operator_test(BinaryOp::Lt, input, args, "other");
}

std::expected<bool, Error> le_test(State&, const Value& input, const Args& args) {
  return operator_test(BinaryOp::Le, input, args, "other");
}

std::expected<bool, Error> gt_test(State&, const Value& input, const Args& args) {
  return operator_test(BinaryOp::Gt, input, args, "other");
}

std::expected<bool, Error> ge_test(State&, const Value& input, const Args& args) {
  return operator_test(BinaryOp::Ge, input, args, "other");
}

std::expected<bool, Error> in_test(State&, const Value& input, const Args& args) {
  return operator_test(BinaryOp::In, input, args, "seq");
}

std::expected<bool, Error> filter_test(State&, const Value& input, const Args& args) {
  // True only for a text that find_filter resolves; any other input answers false rather than
  // failing.
  return answer(args, input.is_string() && find_filter(input.as_string()) != nullptr);
}

std::expected<bool, Error> test_test(State&, const Value& input, const Args& args) {
  return answer(args, input.is_string() && find_test(input.as_string()) != nullptr);
}

}  // namespace vt::jinja
