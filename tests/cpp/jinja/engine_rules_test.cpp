// The context rules as templates see them through the standard library: the undefined rule,
// namespaces carrying state out of loops, mapping order through `items`, and the constructs the
// built-in templates use.
#include <gtest/gtest.h>

#include "render_case.h"

namespace vt::jinja::testing {
namespace {

// Each case is a template, a JSON context (empty for none) and the expected output. Undefined
// prints as nothing, loops zero times and is falsy, so the first case yields "[]falsetruen".
// default replaces only undefined, so null prints "none" and false prints "false". Reading an
// attribute of undefined is an error carrying the template location, and tojson writes undefined
// as null.
constexpr RenderCase kUndefinedRule[] = {
    {"[{{ missing }}]{% for x in missing %}x{% endfor %}{{ missing is defined }}"
     "{{ missing is undefined }}{{ 'y' if missing else 'n' }}",
     "", "[]falsetruen"},
    {"{{ missing | default('d') }} {{ n | default('d') }} {{ f | default('d') }}",
     R"({"n": null, "f": false})", "d none false"},
    {"{{ missing.attr is defined }}", "", "error: undefined value (in chat_template.jinja:1)"},
    {"{{ missing | tojson }} {{ none | tojson }}", "", "null null"},
    {"{{ x is none }} {{ x is string }} {{ y is mapping }} {{ z is sequence }}",
     R"({"x": null, "y": {}, "z": []})", "true false true true"},
};

// The role is lowered before comparing, so "USER" and "User" both count, giving 2, while seen
// gathers index0 of all three turns.
constexpr RenderCase kBuiltinConstructs[] = {
    {"{% set ns = namespace(count=0, seen=[]) %}{% for m in messages %}"
     "{% if m.role | lower == 'user' %}{% set ns.count = ns.count + 1 %}{% endif %}"
     "{% set ns.seen = ns.seen + [loop.index0] %}{% endfor %}{{ ns.count }} {{ ns.seen }}",
     R"({"messages": [{"role": "USER"}, {"role": "CHATBOT"}, {"role": "User"}]})", "2 [0, 1, 2]"},
    {"{% for k, v in d | items %}{{ k }}={{ v }};{% endfor %}", R"({"d": {"z": 1, "a": [2]}})",
     "z=1;a=[2];"},
    {"{{ d | tojson }}", R"({"d": {"a": 1, "b": [1, 2]}})", R"({"a": 1, "b": [1, 2]})"},
    {"{{ 'A-B' | replace('-', '+') | lower }} {{ 'x' | upper }}", "", "a+b X"},
    {"{% for m in messages[1:] %}{{ m }}{% if not loop.last %},{% endif %}{% endfor %}",
     R"({"messages": [1, 2, 3]})", "2,3"},
    {"{{ (tools + [{'name': 'doc'}]) | tojson }}", R"({"tools": [{"name": "t"}]})",
     R"([{"name": "t"}, {"name": "doc"}])"},
};

TEST(JinjaRules, UndefinedRule) {
  expect_cases(kUndefinedRule);
}
TEST(JinjaRules, BuiltinConstructs) {
  expect_cases(kBuiltinConstructs);
}

}  // namespace
}  // namespace vt::jinja::testing
