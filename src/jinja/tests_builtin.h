// The standard tests (`x is name`, `select("name")`). A test asks about any value: an input of
// the wrong kind is simply not odd, lower, starting with "a" and so on; arguments of the wrong
// kind fail.
#pragma once

#include <expected>

#include "jinja/builtins.h"

namespace vt::jinja {

// All tests share this signature. The tested value comes in `input` and further operands, such as
// the divisor of divisibleby, come in `args`; the result is the answer, or an Error.
std::expected<bool, Error> undefined_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> defined_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> none_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> safe_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> boolean_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> true_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> false_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> odd_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> even_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> divisibleby_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> number_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> integer_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> float_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> string_test(State& state, const Value& input, const Args& args);
// Only lists are sequences; texts are not.
std::expected<bool, Error> sequence_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> iterable_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> mapping_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> startingwith_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> endingwith_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> lower_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> upper_test(State& state, const Value& input, const Args& args);
// value.h ties Value::identity() to this test. Under it, two values are the same when they hold
// one payload or view one context container; inline and borrowed values have no identity there.
std::expected<bool, Error> sameas_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> eq_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> ne_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> lt_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> le_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> gt_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> ge_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> in_test(State& state, const Value& input, const Args& args);
// Whether a text names a registered filter or test.
std::expected<bool, Error> filter_test(State& state, const Value& input, const Args& args);
std::expected<bool, Error> test_test(State& state, const Value& input, const Args& args);

}  // namespace vt::jinja
