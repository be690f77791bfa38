/*
 * Checks the registries of filters, tests and global functions, then the functions range, dict,
 * namespace and debug. Function rows reuse the Call tables with an empty input, go through
 * run_function, and are compared with the expected literal or error text. Direct calls through
 * find_function check what literal text cannot show, such as the result's kind or later mutation,
 * and the last test renders the functions from templates.
 */
#include <gtest/gtest.h>

#include "jinja/builtin_cases.h"
#include "jinja/render_case.h"
#include "json/reader.h"

namespace vt::jinja::testing {
namespace {

// Names are checked one at a time, so a failure names the missing entry. Adding or removing a
// builtin without updating these lists fails here.
TEST(GlobalsTest, EveryStandardNameResolvesAndNoOtherDoes) {
  for (const std::string_view name :
       {"safe",   "escape",  "e",        "lower",  "upper",   "title",  "capitalize", "replace",
        "length", "count",   "dictsort", "items",  "reverse", "trim",   "join",       "split",
        "lines",  "default", "d",        "round",  "abs",     "int",    "float",      "attr",
        "first",  "last",    "min",      "max",    "sort",    "list",   "string",     "bool",
        "batch",  "slice",   "sum",      "indent", "select",  "reject", "selectattr", "rejectattr",
        "map",    "groupby", "unique",   "chain",  "zip",     "pprint", "format",     "tojson"}) {
    EXPECT_NE(find_filter(name), nullptr) << name;
  }
  // Several names, such as safe, lower, upper, int, float and string, appear both as a filter and
  // as a test, because the two registries are looked up separately.
  for (const std::string_view name :
       {"undefined",  "defined", "none",        "safe",        "escaped",  "boolean",
        "odd",        "even",    "divisibleby", "number",      "integer",  "int",
        "float",      "string",  "sequence",    "iterable",    "mapping",  "startingwith",
        "endingwith", "lower",   "upper",       "sameas",      "eq",       "equalto",
        "==",         "ne",      "!=",          "lt",          "lessthan", "<",
        "le",         "<=",      "gt",          "greaterthan", ">",        "ge",
        ">=",         "in",      "true",        "false",       "filter",   "test"}) {
    EXPECT_NE(find_test(name), nullptr) << name;
  }
  for (const std::string_view name : {"range", "dict", "debug", "namespace"}) {
    EXPECT_NE(find_function(name), nullptr) << name;
  }
  // These common filter names and the empty name must stay unresolved.
  for (const std::string_view name : {"truncate", "urlencode", "striptags", "wordwrap", ""}) {
    EXPECT_EQ(find_filter(name), nullptr) << name;
  }
  EXPECT_EQ(find_function("cycler"), nullptr);
  EXPECT_EQ(find_function("joiner"), nullptr);
  EXPECT_EQ(find_test("divisible"), nullptr);
}

// A single argument is the stop, and a step that overshoots ends before stop, so (10, 0, -3) gives
// 10, 7, 4, 1. A span with no items, such as stop at or below start with a positive step, gives an
// empty list. Only integers are accepted, a zero step or any keyword is refused, and a span of
// more than 100000 items errors, the full 64-bit span included.
TEST(GlobalsTest, RangeCountsLikePythonAndRefusesHugeRanges) {
  const Call calls[] = {
      {"range", "", "[3]", "", "[0, 1, 2]"},
      {"range", "", "[1, 4]", "", "[1, 2, 3]"},
      {"range", "", "[10, 0, -3]", "", "[10, 7, 4, 1]"},
      {"range", "", "[0, 10, 4]", "", "[0, 4, 8]"},
      {"range", "", "[0]", "", "[]"},
      {"range", "", "[-2]", "", "[]"},
      {"range", "", "[5, 1]", "", "[]"},
      {"range", "", "[1, 2, 0]", "", "error: invalid operation: range: step must not be zero"},
      {"range", "", "[1.5]", "", "error: invalid operation: range: expected integers, got number"},
      {"range", "", "", "", "error: missing argument"},
      {"range", "", "[1, 2, 3, 4]", "", "error: too many arguments"},
      {"range", "", "", R"({"stop": 3})", "error: too many arguments"},
      {"range", "", "[100001]", "", "error: invalid operation: range: more than 100000 items"},
      {"range", "", "[-9223372036854775808, 9223372036854775807]", "",
       "error: invalid operation: range: more than 100000 items"},
  };
  for (const Call& call : calls) {
    EXPECT_EQ(run_function(call), call.expected) << describe(call);
  }
  // Exactly at the limit.
  CallState state;
  // From 0 to 200000 by 2 there are exactly 100000 items (0, 2, …, 199998), so the limit itself is
  // allowed and the last item sits at index 99999.
  const Value bounds[] = {Value::integer(0), Value::integer(200000), Value::integer(2)};
  const auto most = find_function("range")(state, Args(bounds, {}));
  ASSERT_TRUE(most.has_value());
  ASSERT_EQ(most->sequence_size(), 100000u);
  EXPECT_EQ(literal(most->sequence_at(99999)), "199998");
}

// Both take at most one positional mapping, then keywords that override its entries. Keys keep the
// order they were first inserted in, so "y" stays second after being overwritten with 3.
TEST(GlobalsTest, DictAndNamespaceTakeAMappingThenKeywords) {
  const Call calls[] = {
      {"dict", "", "", R"({"b": 1, "a": 2})", R"({"b": 1, "a": 2})"},
      {"dict", "", "", "", "{}"},
      {"dict", "", R"([{"x": 1, "y": 2}])", R"({"y": 3, "z": 4})", R"({"x": 1, "y": 3, "z": 4})"},
      {"dict", "", "[1]", "", "error: invalid operation: dict: expected a map, got number"},
      {"dict", "", "[{}, {}]", "", "error: too many arguments"},
      {"namespace", "", "", R"({"a": 1})", R"({"a": 1})"},
      {"namespace", "", R"([{"x": 1}])", R"({"y": 2})", R"({"x": 1, "y": 2})"},
      {"namespace", "", R"(["x"])", "",
       "error: invalid operation: namespace: expected a map, got string"},
  };
  for (const Call& call : calls) {
    EXPECT_EQ(run_function(call), call.expected) << describe(call);
  }

  // A namespace's keys can be set after creation, which is how the template case below carries a
  // running total out of a loop.
  CallState state;
  const Keyword keywords[] = {{"count", Value::integer(1)}};
  const auto made = find_function("namespace")(state, Args({}, keywords));
  ASSERT_TRUE(made.has_value());
  ASSERT_EQ(made->kind(), Value::Kind::Namespace);
  made->as_namespace()->set("count", Value::integer(2));
  EXPECT_EQ(literal(made->as_namespace()->get("count")), "2");
}

// debug takes no arguments and dumps the visible variables in the pprint layout. With an empty
// context it prints "{}".
TEST(GlobalsTest, DebugDumpsTheVisibleVariables) {
  auto context = json::read(R"({"name": "x", "items": [1, {"k": null}], "empty": {}})");
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(run_function({"debug", "", "", "", ""}, std::move(*context)),
            R"("{\n    \"name\": \"x\",\n    \"items\": [\n        1,\n        {\n)"
            R"(            \"k\": none,\n        },\n    ],\n    \"empty\": {},\n}")");
  EXPECT_EQ(run_function({"debug", "", "", "", ""}), R"("{}")");
  EXPECT_EQ(run_function({"debug", "", "[1]", "", ""}), "error: too many arguments");
}

// In the debug case, a variable set in the template is listed before the context's own.
TEST(GlobalsTest, RenderedThroughTemplates) {
  const RenderCase cases[] = {
      {"{% for i in range(1, 10, 4) %}{{ i }}{% endfor %}|{{ range(3)|list }}", "",
       "159|[0, 1, 2]"},
      {"{{ range(100001)|length }}", "",
       "error: invalid operation: range: more than 100000 items (in chat_template.jinja:1)"},
      {"{% set ns = namespace(total=0, seen=false) %}{% for n in [1, 2, 3] %}"
       "{% set ns.total = ns.total + n %}{% set ns.seen = true %}{% endfor %}{{ ns.total }} {{ "
       "ns.seen }}",
       "", "6 true"},
      {"{{ dict(b=1, a=2)|tojson }} {{ dict({'x': 1}, y=2)|list }}", "",
       R"({"b": 1, "a": 2} ["x", "y"])"},
      {"{% set local = 2 %}{{ debug() }}", R"({"ctx": "v"})",
       "{\n    \"local\": 2,\n    \"ctx\": \"v\",\n}"},
      {"{{ range('3') }}", "",
       "error: invalid operation: range: expected integers, got string (in chat_template.jinja:1)"},
  };
  expect_cases(cases);
}

}  // namespace
}  // namespace vt::jinja::testing
