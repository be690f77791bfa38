/*
 * Checks the built-in tests with Call rows whose expected text is true, false or an error, run by
 * expect_tests. The rows cover kinds, numbers, text, comparisons, membership and whether a name is
 * a registered filter or test. sameas is checked separately for container identity, both on values
 * built from one JSON document and through templates where assignment shares a container and
 * building a new one does not.
 */
#include <gtest/gtest.h>

#include "jinja/builtin_cases.h"
#include "jinja/render_case.h"

namespace vt::jinja::testing {
namespace {

// Kind tests are strict: a boolean is not a number, 1.0 is a float but not an integer, and a
// string or map is not a sequence. true and false match only booleans, iterable also accepts
// undefined, and a plain string literal is neither safe nor escaped.
TEST(BuiltinTestsTest, KindTestsTellValuesApart) {
  const Call calls[] = {
      {"undefined", "undefined", "", "", "true"},
      {"defined", "undefined", "", "", "false"},
      {"defined", "null", "", "", "true"},
      {"none", "null", "", "", "true"},
      {"none", "undefined", "", "", "false"},
      {"boolean", "true", "", "", "true"},
      {"boolean", "1", "", "", "false"},
      {"true", "true", "", "", "true"},
      {"true", "1", "", "", "false"},
      {"false", "false", "", "", "true"},
      {"false", "0", "", "", "false"},
      {"number", "1", "", "", "true"},
      {"number", "1.5", "", "", "true"},
      {"number", "true", "", "", "false"},
      {"integer", "1", "", "", "true"},
      {"int", "1.0", "", "", "false"},
      {"float", "1.0", "", "", "true"},
      {"float", "1", "", "", "false"},
      {"string", R"("a")", "", "", "true"},
      {"string", "1", "", "", "false"},
      {"sequence", "[1]", "", "", "true"},
      {"sequence", R"("a")", "", "", "false"},
      {"sequence", "{}", "", "", "false"},
      {"sequence", "undefined", "", "", "false"},
      {"mapping", "{}", "", "", "true"},
      {"mapping", "[]", "", "", "false"},
      {"iterable", R"("a")", "", "", "true"},
      {"iterable", "{}", "", "", "true"},
      {"iterable", "undefined", "", "", "true"},
      {"iterable", "1", "", "", "false"},
      {"safe", R"("a")", "", "", "false"},
      {"escaped", R"("a")", "", "", "false"},
      {"none", "null", "[1]", "", "error: too many arguments"},
  };
  expect_tests(calls);
}

// odd and even accept a float only when it is whole, and give false rather than an error for
// non-numbers. The divisor comes by position or as num, and zero or a non-number divisor is
// refused. A fraction divides when nothing remains: 4.5 by 1.5 divides, while 4 by 1.5 leaves 1. A
// non-number value gives false even when the divisor is a list.
TEST(BuiltinTestsTest, NumberTestsTakeWholeFloatsAndCheckTheDivisor) {
  const Call calls[] = {
      {"odd", "3", "", "", "true"},
      {"odd", "-3", "", "", "true"},
      {"even", "-4", "", "", "true"},
      {"odd", "3.0", "", "", "true"},
      {"even", "4.5", "", "", "false"},
      {"odd", R"("x")", "", "", "false"},
      {"even", "null", "", "", "false"},
      {"divisibleby", "9", "[3]", "", "true"},
      {"divisibleby", "9", "[2]", "", "false"},
      {"divisibleby", "9.0", "", R"({"num": 3})", "true"},
      {"divisibleby", "9", "[0]", "", "error: invalid operation: divisibleby: division by zero"},
      {"divisibleby", "9", R"(["3"])", "",
       "error: invalid operation: divisibleby: expected a number, got string"},
      {"divisibleby", "9", "", "", "error: missing argument"},
      // Booleans are the numbers 0 and 1, and a fraction divides when nothing remains.
      {"odd", "true", "", "", "true"},
      {"even", "false", "", "", "true"},
      {"divisibleby", "false", "[3]", "", "true"},
      {"divisibleby", "5", "[true]", "", "true"},
      {"divisibleby", "4", "[2.0]", "", "true"},
      {"divisibleby", "4.5", "[1.5]", "", "true"},
      {"divisibleby", "4", "[1.5]", "", "false"},
      {"divisibleby", "4", "[false]", "",
       "error: invalid operation: divisibleby: division by zero"},
      {"divisibleby", R"("4")", "[2]", "", "false"},
      {"divisibleby", R"("4")", "[[1, 2]]", "", "false"},
  };
  expect_tests(calls);
}

// lower and upper need at least one cased scalar and ignore the rest, so "123" is neither and
// "ÉCOLE 1" is upper. startingwith and endingwith give false for a non-string value but refuse a
// non-string prefix, and endingwith takes suffix as a keyword.
TEST(BuiltinTestsTest, TextTestsFoldUnicodeCase) {
  const Call calls[] = {
      {"lower", R"("hello world")", "", "", "true"},
      {"lower", R"("straße")", "", "", "true"},
      {"lower", R"("Hello")", "", "", "false"},
      {"lower", R"("123")", "", "", "false"},
      {"upper", R"("ÉCOLE 1")", "", "", "true"},
      {"upper", "1", "", "", "false"},
      {"startingwith", R"("abc")", R"(["ab"])", "", "true"},
      {"startingwith", R"("abc")", R"(["b"])", "", "false"},
      {"endingwith", R"("abc")", R"(["bc"])", "", "true"},
      {"endingwith", R"("abc")", "", R"({"suffix": "c"})", "true"},
      {"startingwith", "1", R"(["1"])", "", "false"},
      {"startingwith", R"("abc")", "[1]", "",
       "error: invalid operation: startingwith: expected a string, got number"},
  };
  expect_tests(calls);
}

// Equality crosses numeric kinds, so 1 equals 1.0 and true. Lists order item by item, so [1, 2] >
// [1], and maps are equal regardless of key order. sameas is stricter: 1 and true differ, and two
// separate empty lists differ. in finds list items, substrings and map keys. A null container
// errors, but a number tested against a string just gives false.
TEST(BuiltinTestsTest, ComparisonsAndMembership) {
  const Call calls[] = {
      {"eq", "1", "[1.0]", "", "true"},
      {"equalto", "1", "[true]", "", "true"},
      {"==", R"("a")", R"(["a"])", "", "true"},
      {"ne", "1", "[2]", "", "true"},
      {"!=", "1", "[1]", "", "false"},
      {"lt", "1", "[2]", "", "true"},
      {"lessthan", "2", "[1]", "", "false"},
      {"<", R"("a")", R"(["b"])", "", "true"},
      {"le", "2", "[2]", "", "true"},
      {"<=", "3", "[2]", "", "false"},
      {"gt", "3", "[2]", "", "true"},
      {"greaterthan", "3", "[2.5]", "", "true"},
      {">", "[1, 2]", "[[1]]", "", "true"},
      {"ge", "2", "[2]", "", "true"},
      {">=", "1", "[2]", "", "false"},
      {"eq", R"({"a": 1, "b": 2})", R"([{"b": 2, "a": 1}])", "", "true"},
      {"eq", "1", "", "", "error: missing argument"},
      {"eq", "1", "[1, 2]", "", "error: too many arguments"},
      {"sameas", "1", "[1]", "", "true"},
      {"sameas", "1", "[true]", "", "false"},
      {"sameas", "null", "[null]", "", "true"},
      {"sameas", "[]", "[[]]", "", "false"},
      {"in", "1", "[[1, 2]]", "", "true"},
      {"in", R"("at")", R"(["cat"])", "", "true"},
      {"in", R"("a")", R"([{"a": 1}])", "", "true"},
      {"in", R"("b")", R"([{"a": 1}])", "", "false"},
      {"in", "1", "[null]", "",
       "error: invalid operation: cannot perform a containment check on this value"},
      {"in", "1", R"(["abc"])", "", "false"},
      {"in", "1", "[[]]", R"({"other": 1})",
       "error: too many arguments: unknown keyword argument `other`"},
  };
  expect_tests(calls);
}

// A non-string name gives false instead of an error.
TEST(BuiltinTestsTest, FilterAndTestNameRegisteredBuiltins) {
  const Call calls[] = {
      {"filter", R"("upper")", "", "", "true"},     {"filter", R"("tojson")", "", "", "true"},
      {"filter", R"("truncate")", "", "", "false"}, {"filter", "1", "", "", "false"},
      {"test", R"("odd")", "", "", "true"},         {"test", R"("upper")", "", "", "true"},
      {"test", R"("nosuch")", "", "", "false"},
  };
  expect_tests(calls);
}

// Two Values made from the same element of one JSON document count as the same container.
TEST(BuiltinTestsTest, SameasSeesOneContainerOfTheContext) {
  const auto document = json::read(R"({"list": [1]})");
  ASSERT_TRUE(document.has_value());
  const Value list = Value::from_json(*document->as_object().find("list"));
  const Value again = Value::from_json(*document->as_object().find("list"));
  CallState state;
  const Value arguments[] = {again};
  EXPECT_EQ(find_test("sameas")(state, list, Args(arguments, {})), true);
}

// Assignment and storing in a map share a container. A literal, |list, concatenation (even with
// []) and each separate {} make new ones.
TEST(BuiltinTestsTest, RenderedThroughTemplates) {
  const RenderCase cases[] = {
      {"{{ x is defined }} {{ y is undefined }} {{ n is none }} {{ n is not none }}",
       R"({"x": 1, "n": null})", "true true true false"},
      {"{{ 3 is odd }} {{ 4 is even }} {{ 9 is divisibleby 3 }} {{ 9 is divisibleby(4) }}", "",
       "true true true false"},
      {"{{ c is string }} {{ c is sequence }} {{ l is sequence }} {{ m is mapping }} {{ m is "
       "iterable }}",
       R"({"c": "text", "l": [1], "m": {}})", "true false true true true"},
      {"{{ 'Hello' is startingwith 'He' }} {{ 'hello' is lower }} {{ 'ÉTÉ' is upper }}", "",
       "true true true"},
      {"{{ 2 is eq 2 }} {{ 2 is lt 3 }} {{ 2 is greaterthan 3 }} {{ 'a' is in 'cat' }} {{ 2 is in "
       "[1] }}",
       "", "true true false true false"},
      {"{{ x is sameas x }} {{ true is true }} {{ 1 is true }} {{ 'map' is filter }} {{ 'odd' is "
       "test }}",
       R"({"x": [1]})", "true true false true true"},
      // A container the template made is the same as itself wherever it is passed, and only.
      {"{% set a = [1] %}{% set b = a %}{% set d = {'k': a} %}{{ a is sameas b }} "
       "{{ d.k is sameas a }} {{ a is sameas [1] }} {{ a|list is sameas a }} {{ d is sameas d }} "
       "{{ {} is sameas {} }} {% set c = a + [2] %}{{ c is sameas a }} {{ (a + []) is sameas a }}",
       "", "true true false false true false false false"},
      {"{{ 1 is divisibleby 0 }}", "",
       "error: invalid operation: divisibleby: division by zero (in chat_template.jinja:1)"},
      {"{{ 1 is nosuch }}", "",
       "error: unknown test: test nosuch is unknown (in chat_template.jinja:1)"},
  };
  expect_cases(cases);
}

}  // namespace
}  // namespace vt::jinja::testing
