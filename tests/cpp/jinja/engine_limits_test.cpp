// Nesting and recursion limits: deep templates fail cleanly instead of exhausting the stack.
// Meant to run under the sanitizer build too.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "jinja/value.h"
#include "render_case.h"

namespace vt::jinja::testing {
namespace {

// Appends piece times times in order; a count of zero or less gives an empty string, e.g.
// repeat("(", 3) is "(((".
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

constexpr std::string_view kTooDeep =
    "error: syntax error: template exceeds maximum recursion limits (in chat_template.jinja:1)";
// Call-depth failures come out as an invalid operation, not as kTooDeep's syntax error.
constexpr std::string_view kRecursion =
    "error: invalid operation: recursion limit exceeded (in chat_template.jinja:1)";

TEST(JinjaLimits, SourceNestingIsBounded) {
  // 149 nested if blocks still render while 150 fail, so the limit lies exactly between them. The
  // later rows show that brackets, unary not and minus, inline if, unclosed for tags and
  // parenthesised set or for targets all count against the same bound.
  EXPECT_EQ(render_or_error(repeat("{% if true %}", 149) + "x" + repeat("{% endif %}", 149), ""),
            "x");
  EXPECT_EQ(render_or_error(repeat("{% if true %}", 150) + repeat("{% endif %}", 150), ""),
            kTooDeep);
  EXPECT_EQ(render_or_error("{{ " + repeat("(", 149) + "7" + repeat(")", 149) + " }}", ""), "7");
  EXPECT_EQ(render_or_error("{{ " + repeat("[", 151) + repeat("]", 151) + " }}", ""), kTooDeep);
  EXPECT_EQ(render_or_error("{{ " + repeat("not ", 100000) + "1 }}", ""), kTooDeep);
  EXPECT_EQ(render_or_error("{{ " + repeat("-", 100000) + "1 }}", ""), kTooDeep);
  EXPECT_EQ(render_or_error(repeat("{% for x in y %}", 100000), ""), kTooDeep);
  EXPECT_EQ(render_or_error("{{ " + repeat("1 if 0 else ", 140) + "7 }}", ""), "7");
  EXPECT_EQ(render_or_error("{{ " + repeat("1 if 1 else ", 100000) + "1 }}", ""), kTooDeep);
  EXPECT_EQ(
      render_or_error("{% set " + repeat("(", 149) + "a" + repeat(")", 149) + " = 1 %}{{ a }}", ""),
      "1");
  EXPECT_EQ(
      render_or_error("{% for " + repeat("(", 100000) + "a" + repeat(")", 100000) + " in y %}", ""),
      kTooDeep);
}

TEST(JinjaLimits, CallDepthIsBounded) {
  const std::string countdown =
      "{% macro m(n) %}{% if n > 0 %}{{ m(n - 1) }}{% else %}bottom{% endif %}{% endmacro %}";
  // 500 nested calls are fine, the 501st is not.
  EXPECT_EQ(render_or_error(countdown + "{{ m(499) }}", ""), "bottom");
  // m(500) recurses through m(499) down to m(0), one level deeper than the call above.
  EXPECT_EQ(render_or_error(countdown + "{{ m(500) }}", ""), kRecursion);
  EXPECT_EQ(render_or_error("{% macro m() %}{{ m() }}{% endmacro %}{{ m() }}", ""), kRecursion);
  // Recursion that goes back into a through a call block's caller() is counted as well, not only
  // direct self-calls.
  EXPECT_EQ(render_or_error("{% macro a() %}{% call b() %}{{ a() }}{% endcall %}{% endmacro %}"
                            "{% macro b() %}{{ caller() }}{% endmacro %}{{ a() }}",
                            ""),
            kRecursion);
  // loop([x]) hands the loop the same one-item list again, so the depth only ever grows.
  EXPECT_EQ(render_or_error("{% for x in [1] recursive %}{{ loop([x]) }}{% endfor %}", ""),
            kRecursion);
  // The template includes itself by its own name, so include nesting is bounded like macro calls.
  EXPECT_EQ(render_or_error("{% include 'chat_template.jinja' %}", ""), kRecursion);
}

TEST(JinjaLimits, DeepValuesAreFreedAndPrintedWithoutRecursingWithoutBound) {
  Value nested = Value::sequence({});
  // Each pass wraps the previous value as the only item of a new sequence, a million levels in
  // all; destroying nested at the end also tests freeing.
  for (int i = 0; i < 1'000'000; ++i) {
    std::vector<Value> one;
    one.push_back(std::move(nested));
    nested = Value::sequence(std::move(one));
  }
  const std::string printed = to_text(nested);
  // Printing elides the deepest part as [...] instead of descending all the way.
  EXPECT_NE(printed.find("[...]"), std::string::npos);
  std::string json;
  EXPECT_FALSE(append_json(json, nested).has_value());
  EXPECT_FALSE(equals(nested, nested));
}

// Random templates built from nesting constructs, some past the limits: each compiles and renders
// or fails with an error, never crashes.
TEST(JinjaLimits, RandomDeepTemplatesFailCleanly) {
  std::mt19937 random(12345);
  const std::string_view opens[] = {
      "{% if x %}",  "{% for i in xs %}", "{% with a = 1 %}", "{% filter f %}",
      "{% set v %}", "{% macro m() %}",   "{% call m() %}",   "{{ (",
      "{{ [",        "{{ x.y[("};
  const std::string_view closes[] = {
      "{% endif %}",    "{% endfor %}",  "{% endwith %}", "{% endfilter %}", "{% endset %}",
      "{% endmacro %}", "{% endcall %}", "1) }}",         "1] }}",           "1)] }}"};
  for (int round = 0; round < 200; ++round) {
    const int depth = static_cast<int>(random() % 400);
    std::string source;
    std::vector<int> open;
    for (int i = 0; i < depth; ++i) {
      // Only the first seven openers, the block tags, are stacked; open replays their closers in
      // reverse, so every source stays balanced.
      const int kind = static_cast<int>(random() % 7);
      source += opens[kind];
      open.push_back(kind);
    }
    // One of the last three openers, 7 to 9, which open and close within a single print tag at the
    // innermost point.
    const int inner = static_cast<int>(7 + random() % 3);
    source += opens[inner];
    source += closes[inner];
    while (!open.empty()) {
      source += closes[open.back()];
      open.pop_back();
    }
    const std::string result = render_or_error(source, R"({"x": 1, "xs": [1, 2]})");
    // Below 149 levels the result is not checked; it only has to come back as text or an error.
    if (depth >= 149) {
      EXPECT_EQ(result, kTooDeep) << source;
    }
  }
}

}  // namespace
}  // namespace vt::jinja::testing
