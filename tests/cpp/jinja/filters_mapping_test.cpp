/*
 * Exercises the mapping filters items, dictsort, attr and default (with its alias d), first one
 * call at a time and then inside templates. Each Call row gives the filter name, the input as JSON
 * ("undefined" for an undefined value), the positional and keyword arguments as a JSON array and
 * object, and the expected result or error text.
 */
#include <gtest/gtest.h>

#include "jinja/builtin_cases.h"
#include "jinja/render_case.h"

namespace vt::jinja::testing {
namespace {

TEST(MappingFiltersTest, ItemsFollowKeyOrder) {
  // Pairs come out in the map's own key order, not sorted, and an undefined input gives an empty
  // list.
  const Call calls[] = {
      {"items", R"({"b": 1, "a": [2]})", "", "", R"([["b", 1], ["a", [2]]])"},
      {"items", "{}", "", "", "[]"},
      {"items", "undefined", "", "", "[]"},
      {"items", "[[1, 2]]", "", "",
       "error: invalid operation: items: expected a map, got sequence"},
      {"items", "{}", "[1]", "", "error: too many arguments"},
  };
  expect_filters(calls);
}

TEST(MappingFiltersTest, DictsortByKeyOrValueStablyAndFoldingCase) {
  constexpr std::string_view kMap = R"({"b": 1, "A": 2, "a": 3, "c": 0})";
  // Keys compare with case folded unless the first argument is true, and ties keep input order, so
  // "a" stays ahead of "A". The positional form [false, "key", true] reverses the key order to c,
  // b, A, a while leaving the tied A and a in input order.
  const Call calls[] = {
      {"dictsort", kMap, "", "", R"([["A", 2], ["a", 3], ["b", 1], ["c", 0]])"},
      {"dictsort", R"({"a": 3, "A": 2})", "", "", R"([["a", 3], ["A", 2]])"},
      {"dictsort", R"({"a": 3, "A": 2})", "[true]", "", R"([["A", 2], ["a", 3]])"},
      {"dictsort", kMap, "", R"({"by": "value"})", R"([["c", 0], ["b", 1], ["A", 2], ["a", 3]])"},
      {"dictsort", kMap, "[false, \"key\", true]", "",
       R"([["c", 0], ["b", 1], ["A", 2], ["a", 3]])"},
      {"dictsort", R"({"x": "B", "y": "a"})", "", R"({"by": "value"})",
       R"([["y", "a"], ["x", "B"]])"},
      {"dictsort", kMap, "", R"({"by": "size"})",
       R"(error: invalid operation: dictsort: expected by="key" or by="value")"},
      {"dictsort", "[1]", "", "",
       "error: invalid operation: dictsort: expected a map, got sequence"},
  };
  expect_filters(calls);
}

TEST(MappingFiltersTest, AttrReadsAnAttributeAndDefaultReplacesOnlyUndefined) {
  // default leaves none alone unless its second argument is true; that flag also replaces any
  // falsy value such as "" or 0. With no argument the replacement is the empty string.
  const Call calls[] = {
      {"attr", R"({"a": 1})", R"(["a"])", "", "1"},
      {"attr", R"({"a": 1})", R"(["b"])", "", "undefined"},
      {"attr", "undefined", R"(["a"])", "", "error: undefined value"},
      {"attr", R"({"a": 1})", "[1]", "",
       "error: invalid operation: attr: expected a string, got number"},
      {"attr", R"({"a": 1})", "", "", "error: missing argument"},
      {"default", "undefined", R"(["d"])", "", R"("d")"},
      {"default", "null", R"(["d"])", "", "none"},
      {"default", "null", R"(["d", true])", "", R"("d")"},
      {"d", R"("")", R"(["d"])", R"({"boolean": true})", R"("d")"},
      {"d", "0", R"(["d", true])", "", R"("d")"},
      {"d", "[]", R"(["d"])", "", "[]"},
      {"default", "undefined", "", "", R"("")"},
      {"default", "1", R"(["d", 1])", "",
       "error: invalid operation: default: expected a boolean, got number"},
  };
  expect_filters(calls);
}

TEST(MappingFiltersTest, RenderedThroughTemplates) {
  // Sorting z=1, a=2, m=3 by value in reverse gives "maz". In the attr case, each of two
  // iterations prints the index, the length and an empty undefined, giving "12" then "22". The
  // macro name and the namespace field follow.
  const RenderCase cases[] = {
      {"{% for k, v in tools|items %}{{ k }}={{ v }};{% endfor %}",
       R"({"tools": {"z": 1, "a": 2}})", "z=1;a=2;"},
      {"{% for k, v in tools|dictsort(by='value', reverse=true) %}{{ k }}{% endfor %}",
       R"({"tools": {"z": 1, "a": 2, "m": 3}})", "maz"},
      {"{{ user|attr('name') }}|{{ missing|default('anon') }}|{{ none|default('x') }}|"
       "{{ ''|d('empty', boolean=true) }}",
       R"({"user": {"name": "Ann"}})", "Ann|anon|none|empty"},
      {"{{ [1]|items }}", "",
       "error: invalid operation: items: expected a map, got sequence (in chat_template.jinja:1)"},
      // `attr` reads the attributes of anything that has them: loops, macros, namespaces.
      {"{% set ns = namespace(k=3) %}{% macro m() %}{% endmacro %}{% for x in [7, 8] %}"
       "{{ loop|attr('index') }}{{ loop['length'] }}{{ loop|attr('nothing') }}{% endfor %}"
       "{{ m|attr('name') }}{{ ns|attr('k') }}",
       "", "1222m3"},
  };
  expect_cases(cases);
}

}  // namespace
}  // namespace vt::jinja::testing
