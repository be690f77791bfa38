/*
 * Table-driven checks of the text filters, where each Call row gives a filter name, the input as
 * literal text, positional arguments as a JSON array, keyword arguments as a JSON object, and the
 * expected literal or "error: " text. A direct section calls filters through find_filter to check
 * the safe mark, which a literal result cannot show. The last test renders templates, so the same
 * filters are also reached from template syntax.
 */
#include <gtest/gtest.h>

#include "jinja/builtin_cases.h"
#include "jinja/render_case.h"

namespace vt::jinja::testing {
namespace {

// Full mappings can change length: "ß" upper-cases to "SS" and "İ" lowers to "i" plus a combining
// dot. A number becomes its text, null upper-cases to "NONE", undefined gives an empty string, and
// any positional argument is refused.
TEST(TextFiltersTest, CaseFiltersUseFullUnicodeMappings) {
  const Call calls[] = {
      {"upper", R"("straße ǆ")", "", "", R"("STRASSE Ǆ")"},
      {"lower", R"("ΟΔΟΣ İ")", "", "", R"("οδος i̇")"},
      {"title", R"("hello wORLD-wide (x) they're")", "", "", R"("Hello World-Wide (X) They're")"},
      {"capitalize", R"("ßIE x")", "", "", R"("Ssie x")"},
      {"upper", "3", "", "", R"("3")"},
      {"upper", "null", "", "", R"("NONE")"},
      {"upper", "undefined", "", "", R"("")"},
      {"lower", R"("")", "", "", R"("")"},
      {"upper", R"("a")", R"(["x"])", "", "error: too many arguments"},
  };
  expect_filters(calls);
}

// An empty old string inserts the new text before every scalar and after the last, so the three
// scalars of "héé" get four dashes. A count of 2 stops after two insertions and a negative count
// means no limit. Matches do not overlap, so "aa" in "aaaa" yields "bb".
TEST(TextFiltersTest, ReplaceCountsMatchesAndFillsBetweenScalarsForAnEmptyOld) {
  const Call calls[] = {
      {"replace", R"("aXa")", R"(["a", "b"])", "", R"("bXb")"},
      {"replace", R"("aaaa")", R"(["a", "b", 2])", "", R"("bbaa")"},
      {"replace", R"("aaaa")", R"(["aa", "b"])", "", R"("bb")"},
      {"replace", R"("aaaa")", R"(["a", "b"])", R"({"count": -1})", R"("bbbb")"},
      {"replace", R"("héé")", R"(["", "-"])", "", R"("-h-é-é-")"},
      {"replace", R"("héé")", R"(["", "-", 2])", "", R"("-h-éé")"},
      {"replace", R"("")", R"(["", "-"])", "", R"("-")"},
      {"replace", R"("abc")", R"(["x", "y"])", "", R"("abc")"},
      {"replace", R"("abc")", R"(["a"])", "", "error: missing argument"},
      {"replace", R"("abc")", R"(["a", 1])", "",
       "error: invalid operation: replace: expected a string, got number"},
      {"replace", R"("abc")", R"(["a", "b", "2"])", "",
       "error: invalid operation: replace: expected an integer, got string"},
      {"replace", R"("abc")", R"(["a", "b", 1, 2])", "", "error: too many arguments"},
  };
  expect_filters(calls);
}

// Trim with no argument strips Unicode white space such as U+3000 and U+00A0. With an argument it
// strips any of the given scalars from both ends, so "xy" strips "xyaxyx" down to "a".
TEST(TextFiltersTest, TrimSplitAndLinesFollowPythonsRules) {
  // Split with no separator collapses white-space runs and drops empty ends, and a maxsplit of 1
  // leaves the remainder's trailing spaces. With a separator it keeps empty fields. lines splits
  // on "\n" and "\r\n", keeps a lone "\r" and adds no trailing empty entry.
  const Call calls[] = {
      {"trim", R"("  a b \n")", "", "", R"("a b")"},
      {"trim", "\"\u3000a\u00a0\"", "", "", R"("a")"},
      {"trim", R"("xyaxyx")", R"(["xy"])", "", R"("a")"},
      {"trim", R"("ééaé")", R"(["é"])", "", R"("a")"},
      {"trim", R"("xx")", R"(["x"])", "", R"("")"},
      {"split", R"("  a b\t\n c  ")", "", "", R"(["a", "b", "c"])"},
      {"split", R"("  a b c  ")", R"([null, 1])", "", R"(["a", "b c  "])"},
      {"split", R"("   ")", "", "", "[]"},
      {"split", R"("a,b,,c")", R"([","])", "", R"(["a", "b", "", "c"])"},
      {"split", R"("a,b,c")", R"([","])", R"({"maxsplit": 1})", R"(["a", "b,c"])"},
      {"split", R"(",a,")", R"([","])", "", R"(["", "a", ""])"},
      {"split", R"("")", R"([","])", "", R"([""])"},
      {"split", R"("a")", R"([""])", "", "error: invalid operation: split: empty separator"},
      {"split", R"("a")", R"([1])", "",
       "error: invalid operation: split: expected a string, got number"},
      {"lines", R"("a\nb\r\nc\n")", "", "", R"(["a", "b", "c"])"},
      {"lines", R"("a\n\nb\r")", "", "", R"(["a", "", "b\r"])"},
      {"lines", R"("")", "", "", "[]"},
  };
  expect_filters(calls);
}

// Positional arguments are width, first and blank. By default the first line and blank lines stay
// bare, and a trailing newline gains an indent only with blank. A string width is used as the
// prefix itself, empty input with first=true yields just the indent, and widths outside 0 to 1000
// or non-boolean flags are errors.
TEST(TextFiltersTest, IndentLeavesTheFirstAndBlankLinesUnlessAsked) {
  const Call calls[] = {
      {"indent", R"("a\nb\n\nc")", "", "", R"("a\n    b\n\n    c")"},
      {"indent", R"("a\nb\n\nc")", "[2, true]", "", R"("  a\n  b\n\n  c")"},
      {"indent", R"("a\nb\n\nc")", "[2, true, true]", "", R"("  a\n  b\n  \n  c")"},
      {"indent", R"("a\n")", "[2]", "", R"("a\n")"},
      {"indent", R"("a\n")", "[2]", R"({"blank": true})", R"("a\n  ")"},
      {"indent", R"("a\nb")", R"(["> "])", "", R"("a\n> b")"},
      {"indent", R"("")", "[2, true]", "", R"("  ")"},
      {"indent", R"("a")", "[-1]", "",
       "error: invalid operation: indent: width must be between 0 and 1000"},
      {"indent", R"("a")", R"([2, "yes"])", "",
       "error: invalid operation: indent: expected a boolean, got string"},
  };
  expect_filters(calls);
}

// escape turns <, >, &, ' and " into entities, and string writes containers as literals with none
// for null.
TEST(TextFiltersTest, EscapeMarksSafeAndSafeTextsPassUnchanged) {
  const Call calls[] = {
      {"escape", R"("<a href='x'>&\"</a>")", "", "",
       R"("&lt;a href=&#39;x&#39;&gt;&amp;&#34;&lt;/a&gt;")"},
      {"e", "3", "", "", R"("3")"},
      {"e", "undefined", "", "", R"("")"},
      {"safe", R"("<b>")", "", "", R"("<b>")"},
      {"string", "[1, \"a\", null, true]", "", "", R"("[1, \"a\", none, true]")"},
      {"string", "2.0", "", "", R"("2.0")"},
      {"string", "undefined", "", "", R"("")"},
  };
  expect_filters(calls);

  // The result of the safe filter carries the mark: escape then leaves "<b>" as it is, and upper
  // keeps the mark on its own result.
  CallState state;
  const Value text = Value::borrowed_string("<b>");
  const auto safe = find_filter("safe")(state, text, Args());
  ASSERT_TRUE(safe.has_value());
  EXPECT_TRUE(safe->is_safe());
  const auto escaped = find_filter("escape")(state, *safe, Args());
  ASSERT_TRUE(escaped.has_value());
  EXPECT_EQ(escaped->as_string(), "<b>");
  const auto upper = find_filter("upper")(state, *safe, Args());
  ASSERT_TRUE(upper.has_value());
  EXPECT_TRUE(upper->is_safe());
}

// Each item of a non-empty container goes on its own line, indented four spaces per level and
// followed by a comma, the last included. Empty containers and scalars stay on one line.
TEST(TextFiltersTest, PprintSpreadsContainersOverIndentedLines) {
  const Call calls[] = {
      {"pprint", R"({"a": [1, "x", null], "b": {}})", "", "",
       R"("{\n    \"a\": [\n        1,\n        \"x\",\n        none,\n    ],\n    \"b\": {},\n}")"},
      {"pprint", R"("x")", "", "", R"("\"x\"")"},
      {"pprint", "[]", "", "", R"("[]")"},
      {"pprint", "undefined", "", "", R"("")"},
  };
  expect_filters(calls);
}

// %d truncates a float, so 3.9 gives 3, and %.2s cuts by scalars, so "éèx" gives "éè". %c takes a
// code point or a one-scalar string, and %(name) draws on keyword arguments. The argument count
// must match the conversions exactly, positional and keyword arguments cannot be mixed, and a
// trailing lone % is incomplete.
TEST(TextFiltersTest, FormatConvertsLikePrintf) {
  const Call calls[] = {
      {"format", R"("%s-%d-%.2f-%5s-%-5s|%x%%")", R"(["a", 3, 1.5, "b", "c", 255])", "",
       R"("a-3-1.50-    b-c    |ff%")"},
      {"format", R"("%05d %+d % d %.3d %-4d|")", "[42, 5, 5, 7, 1]", "",
       R"("00042 +5  5 007 1   |")"},
      {"format", R"("%#x %#o %X %d")", "[255, 8, 255, 3.9]", "", R"("0xff 0o10 FF 3")"},
      {"format", R"("%e %g %G %08.3f")", "[12345.678, 1e-10, 1e20, -3.14159]", "",
       R"("1.234568e+04 1e-10 1E+20 -003.142")"},
      {"format", R"("%c%c %.2s %r %s")", R"([233, "b", "éèx", "q", null])", "",
       R"("éb éè \"q\" none")"},
      {"format", R"("%(name)s is %(age)d")", "", R"({"name": "Ann", "age": 30})", R"("Ann is 30")"},
      {"format", R"("no conversions")", "", "", R"("no conversions")"},
      {"format", R"("%s %s")", "[1]", "",
       "error: invalid operation: format: not enough arguments for the format text"},
      {"format", R"("%s")", "[1, 2]", "",
       "error: invalid operation: format: not all arguments converted"},
      {"format", R"("%d")", R"(["x"])", "",
       "error: invalid operation: format: expected an integer for %d, got string"},
      {"format", R"("%q")", "[1]", "",
       "error: invalid operation: format: unsupported format character 'q'"},
      {"format", R"("%(a)s")", "[1]", "",
       "error: invalid operation: format: a named conversion needs keyword arguments"},
      {"format", R"("%s")", "[1]", R"({"a": 1})",
       "error: invalid operation: format: takes positional or keyword arguments, not both"},
      {"format", R"("50%")", "", "", "error: invalid operation: format: incomplete format"},
  };
  expect_filters(calls);
}

// Errors from a template come back with the template name and line appended, and an unregistered
// filter such as truncate is reported as unknown.
TEST(TextFiltersTest, RenderedThroughTemplates) {
  const RenderCase cases[] = {
      {"{{ name|upper }} {{ name|title }} {{ name|capitalize }}", R"({"name": "élan vital"})",
       "ÉLAN VITAL Élan Vital Élan vital"},
      {"{{ text|replace('a', 'o', 1) }}|{{ text|replace('a', 'o', count=2) }}",
       R"({"text": "banana"})", "bonana|bonona"},
      {"{{ line|split|join('_') }}|{{ line|trim('. ') }}", R"({"line": " .a b. "})", ".a_b.|a b"},
      {"{% for l in text|lines %}[{{ l }}]{% endfor %}", R"({"text": "a\r\nb\n"})", "[a][b]"},
      {"{{ code|indent(2, first=true) }}", R"({"code": "x\ny"})", "  x\n  y"},
      {"{{ '%-4s|%03d'|format(who, n) }}", R"({"who": "ab", "n": 7})", "ab  |007"},
      {"{{ '<i>'|e }}{{ '<i>'|safe }}{{ ('<i>'|safe) is safe }}", "", "&lt;i&gt;<i>true"},
      {"{{ missing|upper }}|{{ missing|string }}", "", "|"},
      {"{{ 'x'|upper(1) }}", "", "error: too many arguments (in chat_template.jinja:1)"},
      {"{{ 'x'|truncate(3) }}", "",
       "error: unknown filter: filter truncate is unknown (in chat_template.jinja:1)"},
  };
  expect_cases(cases);
}

}  // namespace
}  // namespace vt::jinja::testing
