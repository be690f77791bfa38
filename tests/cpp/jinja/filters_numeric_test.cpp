/*
 * Exercises the numeric filters round, abs, int, float, sum and bool through single Call rows and
 * rendered templates, including integers kept exact past 64 bits and the power operator at zero.
 */
#include <gtest/gtest.h>

#include "jinja/builtin_cases.h"
#include "jinja/render_case.h"

namespace vt::jinja::testing {
namespace {

TEST(NumericFiltersTest, RoundHalfAwayFromZeroCeilAndFloor) {
  // Halves round away from zero, so 2.5 gives 3.0 and -2.5 gives -3.0. A negative precision rounds
  // to tens or hundreds: 1234.5 at -2 is 1200.0, while integer input stays an integer, so 1250
  // gives 1300 and 1201 with ceil gives 1300. True counts as the integer 1, and the precision
  // itself must be an integer.
  const Call calls[] = {
      {"round", "2.5", "", "", "3.0"},
      {"round", "-2.5", "", "", "-3.0"},
      {"round", "2.345", "[2]", "", "2.35"},
      {"round", "2.1", R"([0, "ceil"])", "", "3.0"},
      {"round", "-2.1", "", R"({"method": "ceil"})", "-2.0"},
      {"round", "2.9", R"([0, "floor"])", "", "2.0"},
      {"round", "1234.5", "[-2]", "", "1200.0"},
      {"round", "5", "", "", "5"},
      {"round", "1250", "[-2]", "", "1300"},
      {"round", "-1250", "[-2]", "", "-1300"},
      {"round", "1201", R"([-2, "ceil"])", "", "1300"},
      {"round", "-1201", R"([-2, "floor"])", "", "-1300"},
      {"round", "123.456", "[10]", "", "123.456"},
      {"round", "true", "", "", "1"},
      {"round", R"("2.5")", "", "",
       "error: invalid operation: round: expected a number, got string"},
      {"round", "2.5", R"([0, "up"])", "",
       "error: invalid operation: round: method must be common, ceil or floor"},
      {"round", "2.5", "[1.5]", "",
       "error: invalid operation: round: expected an integer, got number"},
  };
  expect_filters(calls);
}

TEST(NumericFiltersTest, AbsKeepsIntegersExact) {
  // The smallest 64-bit integer still negates exactly, giving 9223372036854775808, and false reads
  // as 0.
  const Call calls[] = {
      {"abs", "-3", "", "", "3"},
      {"abs", "-3.5", "", "", "3.5"},
      {"abs", "-9223372036854775808", "", "", "9223372036854775808"},
      {"abs", "false", "", "", "0"},
      {"abs", R"("x")", "", "", "error: invalid operation: abs: expected a number, got string"},
  };
  expect_filters(calls);
}

TEST(NumericFiltersTest, IntAndFloatReadTextsAsPythonDoes) {
  // Texts are trimmed and may hold single underscores between digits. "4.7" and -4.7 truncate
  // toward zero, to 4 and -4. Base 0 takes the base from a 0x, 0b or 0o prefix, and "017" with
  // base 0 still reads as 17. Unreadable text such as "1__0" gives the default, which is 0 unless
  // one is passed. float accepts Infinity and nan spellings but not hex.
  const Call calls[] = {
      {"int", R"("42")", "", "", "42"},
      {"int", R"(" -12 ")", "", "", "-12"},
      {"int", R"("1_000")", "", "", "1000"},
      {"int", R"("4.7")", "", "", "4"},
      {"int", "-4.7", "", "", "-4"},
      {"int", "true", "", "", "1"},
      {"int", R"("x")", "", "", "0"},
      {"int", R"("x")", "[7]", "", "7"},
      {"int", "null", "", "", "0"},
      {"int", "1e300", "", "", "0"},
      {"int", R"("0x1A")", "[0, 16]", "", "26"},
      {"int", R"("1a")", "", R"({"base": 16})", "26"},
      {"int", R"("0b101")", "[0, 0]", "", "5"},
      {"int", R"("0o17")", "[0, 0]", "", "15"},
      {"int", R"("017")", "[-1, 0]", "", "17"},
      {"int", R"("1__0")", "[-1]", "", "-1"},
      {"int", R"("99999999999999999999999")", "", "", "99999999999999999999999"},
      {"int", R"("1")", "[0, 1]", "",
       "error: invalid operation: int: base must be 0 or between 2 and 36"},
      {"float", R"("4.5")", "", "", "4.5"},
      {"float", R"(" -1_0.2_5e1_0 ")", "", "", "-102500000000.0"},
      {"float", R"(".5")", "", "", "0.5"},
      {"float", R"("5.")", "", "", "5.0"},
      {"float", R"("Infinity")", "", "", "inf"},
      {"float", R"("-nan")", "", "", "NaN"},
      {"float", "3", "", "", "3.0"},
      {"float", R"("x")", "", "", "0.0"},
      {"float", R"("1e")", "[1.5]", "", "1.5"},
      {"float", R"("0x10")", "", "", "0.0"},
      {"float", "[]", "", "", "0.0"},
  };
  expect_filters(calls);
}

TEST(NumericFiltersTest, SumAddsExactlyUntilAFloatJoins) {
  // Integers add without overflow, so twice the largest 64-bit value gives 18446744073709551614. A
  // float item or start makes the total a float: 1 plus a start of 0.5 gives 1.5.
  const Call calls[] = {
      {"sum", "[1, 2, 3]", "", "", "6"},
      {"sum", "[1, 2.5]", "", "", "3.5"},
      {"sum", "[]", "", "", "0"},
      {"sum", "[9223372036854775807, 9223372036854775807]", "", "", "18446744073709551614"},
      {"sum", R"([{"a": 1}, {"a": 2}])", "", R"({"attribute": "a"})", "3"},
      {"sum", "[1]", "", R"({"start": 10})", "11"},
      {"sum", "[1]", "", R"({"start": 0.5})", "1.5"},
      {"sum", R"(["a"])", "", "", "error: invalid operation: sum: expected numbers, got string"},
      {"sum", "[1]", "", R"({"start": "x"})",
       "error: invalid operation: sum: expected a number to start from, got string"},
  };
  expect_filters(calls);
}

TEST(NumericFiltersTest, BoolFollowsTheTruthRule) {
  // Zero, empty strings, empty sequences and maps, none and undefined are false, while [0] is true
  // because it is not empty.
  const Call calls[] = {
      {"bool", "0", "", "", "false"},     {"bool", "0.0", "", "", "false"},
      {"bool", R"("")", "", "", "false"}, {"bool", R"("a")", "", "", "true"},
      {"bool", "[]", "", "", "false"},    {"bool", "{}", "", "", "false"},
      {"bool", "null", "", "", "false"},  {"bool", "undefined", "", "", "false"},
      {"bool", "[0]", "", "", "true"},    {"bool", "1", "[1]", "", "error: too many arguments"},
  };
  expect_filters(calls);
}

TEST(NumericFiltersTest, RenderedThroughTemplates) {
  // 3.14159 rounds to 3.1 at one place and floors to 3.0, and 'ff' read in base 16 is 255. Zero to
  // the zeroth power is 1.
  const RenderCase cases[] = {
      {"{{ price|round(1) }} {{ price|round(method='floor') }} {{ -7|abs }}",
       R"({"price": 3.14159})", "3.1 3.0 7"},
      {"{{ '12'|int + 1 }} {{ 'x'|int(default=-1) }} {{ '2.5'|float * 2 }} {{ 'ff'|int(base=16) }}",
       "", "13 -1 5.0 255"},
      {"{{ items|sum(attribute='n') }} {{ [0.5, 1]|sum(start=1) }} {{ []|bool }} {{ [0]|bool }}",
       R"({"items": [{"n": 1}, {"n": 2}]})", "3 2.5 false true"},
      {"{{ 'a'|round }}", "",
       "error: invalid operation: round: expected a number, got string (in chat_template.jinja:1)"},
      // Integer zero to a negative power divides by zero; a float on either side gives inf.
      {"{{ 0 ** -1 }}", "",
       "error: invalid operation: unable to calculate 0 ** -1 (in chat_template.jinja:1)"},
      {"{{ n ** -3 }}", R"({"n": 0})",
       "error: invalid operation: unable to calculate 0 ** -3 (in chat_template.jinja:1)"},
      {"{{ 0.0 ** -1 }} {{ 0 ** -1.0 }} {{ 2 ** -2 }} {{ -2 ** -3 }} {{ 0 ** 0 }}", "",
       "inf inf 0.25 -0.125 1"},
  };
  expect_cases(cases);
}

}  // namespace
}  // namespace vt::jinja::testing
