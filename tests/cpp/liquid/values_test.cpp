// Truth, absence, operators, and the globals made from JSON.
#include <string>

#include "render_cases.h"

namespace vt::liquid::testing {
namespace {

// Every JSON value except null and false counts as true, so the empty string, empty array, empty
// object, 0 and 0.0 all take the true branch. The bare words empty and blank also count as true
// when there are no globals.
TEST(Values, OnlyNilAndFalseAreFalse) {
  const Case cases[] = {
      {"{% if v %}t{% else %}f{% endif %}", R"({"v": ""})", "t"},
      {"{% if v %}t{% else %}f{% endif %}", R"({"v": []})", "t"},
      {"{% if v %}t{% else %}f{% endif %}", R"({"v": {}})", "t"},
      {"{% if v %}t{% else %}f{% endif %}", R"({"v": 0})", "t"},
      {"{% if v %}t{% else %}f{% endif %}", R"({"v": 0.0})", "t"},
      {"{% if v %}t{% else %}f{% endif %}", R"({"v": null})", "f"},
      {"{% if v %}t{% else %}f{% endif %}", R"({"v": false})", "f"},
      {"{% if empty %}t{% endif %}{% if blank %}t{% endif %}", "{}", "tt"},
  };
  expect_cases(cases);
}

// A missing name, key or index inside a bare condition is false rather than an error. This holds
// at any depth of a dotted path, inside and/or, and for xs[i] when i itself is undefined.
TEST(Values, BareConditionOnAbsentIsFalse) {
  const Case cases[] = {
      {"{% if nope %}t{% else %}f{% endif %}", "{}", "f"},
      {"{% if m.nope %}t{% else %}f{% endif %}", R"({"m": {}})", "f"},
      {"{% if m.a.b.c %}t{% else %}f{% endif %}", R"({"m": {}})", "f"},
      {"{% if xs[5] %}t{% else %}f{% endif %}", R"({"xs": [1]})", "f"},
      {"{% unless nope %}u{% endunless %}", "{}", "u"},
      {"{% if nope or yes %}t{% endif %}", R"({"yes": 1})", "t"},
      {"{% if yes and nope %}t{% else %}f{% endif %}", R"({"yes": 1})", "f"},
      {"{% if xs[i] %}t{% else %}f{% endif %}", R"({"xs": [1]})", "f"},
  };
  expect_cases(cases);
}

// Anywhere but a bare condition, an absent value is an error: when printed, filtered (even through
// default), compared, assigned, passed as a filter argument or looped over. A missing key or
// out-of-range index under a present value reports Unknown index, with the whole path and the step
// that failed. For example, m.content[1] on a one-element list names index 1, and v.x with v null
// names x.
TEST(Values, PrintingFilteringOrComparingAbsentFails) {
  const Case cases[] = {
      {"{{ nope }}", "{}",
       "liquid: Unknown variable\nfrom: {{ nope }}\n  with:\n    requested variable=nope\n"},
      {"{{ nope | default: 'x' }}", "{}",
       "liquid: Unknown variable\nfrom: {{ nope | default: 'x' }}\n  with:\n"
       "    requested variable=nope\n"},
      {"{% if nope == 1 %}{% endif %}", "{}",
       "liquid: Unknown variable\nfrom: {% if nope == 1 %}\n  with:\n    requested "
       "variable=nope\n"},
      {"{% assign x = nope %}", "{}",
       "liquid: Unknown variable\nfrom: {% assign x = nope %}\n  with:\n"
       "    requested variable=nope\n"},
      {"{{ m.content[1].type }}", R"({"m": {"content": [{"type": "text"}]}})",
       "liquid: Unknown index\nfrom: {{ m.content[1].type }}\n  with:\n"
       "    variable=m.content[1].type\n    requested index=1\n"},
      {"{% if m.content[1].type == 'text' %}{% endif %}", R"({"m": {"content": [{}]}})",
       "liquid: Unknown index\nfrom: {% if m.content[1].type == 'text' %}\n  with:\n"
       "    variable=m.content[1].type\n    requested index=1\n"},
      {"{{ m.role }}", R"({"m": {}})",
       "liquid: Unknown index\nfrom: {{ m.role }}\n  with:\n    variable=m.role\n"
       "    requested index=role\n"},
      {"{{ v.x }}", R"({"v": null})",
       "liquid: Unknown index\nfrom: {{ v.x }}\n  with:\n    variable=v.x\n    requested "
       "index=x\n"},
      {"{{ 'a' | append: nope }}", "{}",
       "liquid: Unknown variable\nfrom: {{ 'a' | append: nope }}\n  with:\n"
       "    requested variable=nope\n"},
      {"{% for x in nope %}{% endfor %}", "{}",
       "liquid: Unknown variable\nfrom: {% for x in nope %}\n  with:\n    requested "
       "variable=nope\n"},
      // Present but null prints as nothing.
      {"[{{ v }}]", R"({"v": null})", "[]"},
  };
  expect_cases(cases);
}

// A negative index counts from the end, so xs[-1] on [1, 2, 3] gives 3. size counts characters
// rather than bytes, giving 5 for the accented "hello". A real key named size or first wins over
// the built-in property. first on an object gives its first pair, which prints as key and then
// value ("x2"), and .last of that pair gives 2. first prints nothing on an empty array but is an
// Unknown index on an empty object.
TEST(Values, Access) {
  const Case cases[] = {
      {"{{ m.a.b }} {{ m['a']['b'] }} {{ m[k].b }}", R"({"m": {"a": {"b": 5}}, "k": "a"})",
       "5 5 5"},
      {"{{ xs[0] }}{{ xs[-1] }}{{ xs[i] }}", R"({"xs": [1, 2, 3], "i": 1})", "132"},
      {"{{ xs.size }} {{ xs.first }} {{ xs.last }} {{ s.size }} {{ o.size }}",
       R"({"xs": [4, 5, 6], "s": "h\u00e9llo", "o": {"a": 1}})", "3 4 6 5 1"},
      {"{{ o.size }}", R"({"o": {"size": "own"}})", "own"},
      {"[{{ xs.first }}]", R"({"xs": []})", "[]"},
      {"{{ o.first }} {{ o.first.last }} {{ p.first }}",
       R"({"o": {"x": 2, "y": "b"}, "p": {"first": "own"}})", "x2 2 own"},
      {"{{ o.first }}", R"({"o": {}})",
       "liquid: Unknown index\nfrom: {{ o.first }}\n  with:\n    variable=o.first\n"
       "    requested index=first\n"},
      {"{{ m.content[0].data }}", R"({"m": {"content": [{"data": "d"}]}})", "d"},
  };
  expect_cases(cases);
}

// Numbers compare by value across integer and float, and strings compare by order. Comparing
// mismatched types, or nil with a number, gives false rather than an error. contains looks for a
// substring in a string, matching a number by its text (1 is found in "a1") but never matching
// nil. In an array it needs the same type, so '2' does not match 2. In an object it checks keys
// even when the value is null. Deep equality also treats 1 and 1.0 as equal. blank goes further
// than empty, also matching a string of only white space, null and false.
TEST(Values, Operators) {
  const Case cases[] = {
      {"{% if 1 == 1.0 %}t{% endif %}", "{}", "t"},
      {"{% if 'a' == 'a' and 1 != 2 %}t{% endif %}", "{}", "t"},
      {"{% if 1 <> 2 %}t{% endif %}", "{}", "t"},
      {"{% if 2 > 1 and 1 < 2 and 2 >= 2 and 2 <= 2 %}t{% endif %}", "{}", "t"},
      {"{% if 'b' > 'a' %}t{% endif %}", "{}", "t"},
      {"{% if 1 < 'a' %}t{% else %}f{% endif %}", "{}", "f"},
      {"{% if nil < 1 %}t{% else %}f{% endif %}", "{}", "f"},
      {"{% if nil == nil %}t{% endif %}", "{}", "t"},
      {"{% if s contains 'ell' %}t{% endif %}", R"({"s": "hello"})", "t"},
      {"{% if xs contains 2 %}t{% endif %}", R"({"xs": [1, 2]})", "t"},
      {"{% if xs contains '2' %}t{% else %}f{% endif %}", R"({"xs": [1, 2]})", "f"},
      {"{% if o contains 'k' %}t{% endif %}", R"({"o": {"k": null}})", "t"},
      {"{% if s contains 1 %}t{% endif %}{% if s contains nil %}n{% endif %}", R"({"s": "a1"})",
       "t"},
      {"{% if xs == ys %}t{% endif %}", R"({"xs": [1, [2]], "ys": [1.0, [2]]})", "t"},
      {"{% if o == p %}t{% endif %}", R"({"o": {"a": 1}, "p": {"a": 1}})", "t"},
      {"{% if s == empty %}t{% endif %}{% if xs == empty %}t{% endif %}{% if o == empty %}t"
       "{% endif %}",
       R"({"s": "", "xs": [], "o": {}})", "ttt"},
      {"{% if s == empty %}t{% else %}f{% endif %}", R"({"s": " "})", "f"},
      {"{% if s == blank %}t{% endif %}{% if n == blank %}t{% endif %}{% if f == blank %}t"
       "{% endif %}",
       R"({"s": " \n", "n": null, "f": false})", "ttt"},
      // Right to left: false and (true or true) is false; true or (false and false) is true.
      {"{% if false and true or true %}t{% else %}f{% endif %}", "{}", "f"},
      {"{% if true or false and false %}t{% else %}f{% endif %}", "{}", "t"},
      // A short cut skips what would fail.
      {"{% if false and nope == 1 %}t{% else %}f{% endif %}", "{}", "f"},
      {"{% if (1..3) contains 2 %}t{% endif %}", "{}", "t"},
  };
  expect_cases(cases);
}

// Integers up to the signed 64-bit maximum print exactly. 1e2 is read as a float, so adding 1
// gives 101.0. An integer beyond the signed 64-bit range is refused while the globals are built,
// even when it is nested inside an array, so the (empty) template never runs, and the error
// carries the value.
TEST(Values, GlobalsFromJson) {
  const Case cases[] = {
      {"{{ n }}", R"({"n": 9223372036854775807})", "9223372036854775807"},
      {"{{ n }}", R"({"n": -5})", "-5"},
      {"{{ n }}", R"({"n": 1.5})", "1.5"},
      {"{{ n | plus: 1 }}", R"({"n": 1e2})", "101.0"},
      {"", R"({"n": 18446744073709551615})",
       "liquid: Integer too large for a signed 64-bit integer\n  with:\n"
       "    value=18446744073709551615\n"},
      {"", R"({"deep": [{"n": 9223372036854775808}]})",
       "liquid: Integer too large for a signed 64-bit integer\n  with:\n"
       "    value=9223372036854775808\n"},
  };
  expect_cases(cases);
}

// make_globals refuses any top-level JSON that is not an object, with a fixed message.
TEST(Values, GlobalsMustBeAnObject) {
  const json::Value list = vt::testing::parse("[]");
  auto globals = make_globals(list);
  ASSERT_FALSE(globals.has_value());
  EXPECT_EQ(globals.error().display(), "liquid: Globals must be an object\n");
}

// The globals point at the caller's object rather than a copy, as the address check shows, and an
// edit made after make_globals appears in the render. The context therefore has to stay alive as
// long as the globals are in use.
TEST(Values, GlobalsBorrowTheContext) {
  json::Value context = vt::testing::parse(R"({"s": "before"})");
  auto tpl = Parser::standard().parse("{{ s }}");
  ASSERT_TRUE(tpl.has_value());
  auto globals = make_globals(context);
  ASSERT_TRUE(globals.has_value());
  EXPECT_EQ(&globals->object(), &context.as_object());
  context.as_object().find("s")->as_string() = "after";
  EXPECT_EQ(tpl->render(*globals).value(), "after");
}

// The array is nested 100000 deep under "deep" to show that make_globals walks it without
// recursion, where a recursive walk could run out of stack.
TEST(Values, DeepContextIsCheckedWithoutRecursion) {
  json::Value context = json::Value(json::Array{});
  for (int i = 0; i < 100000; ++i) {
    json::Array wrapper;
    wrapper.push_back(std::move(context));
    context = json::Value(std::move(wrapper));
  }
  json::Object root;
  root.insert_or_assign("deep", std::move(context));
  json::Value value(std::move(root));
  EXPECT_TRUE(make_globals(value).has_value());
  // Unwinds the nesting by hand so that destroying it does not recurse 100000 deep.
  json::Value* deep = value.as_object().find("deep");
  // Each pass moves the single inner element into a local first, because assigning straight from a
  // child of *deep would destroy it mid-assignment. Each step leaves *deep one level shallower,
  // and the loop stops at the innermost empty array.
  while (deep->is_array() && !deep->as_array().empty()) {
    json::Value inner = std::move(deep->as_array()[0]);
    *deep = std::move(inner);
  }
}

}  // namespace
}  // namespace vt::liquid::testing
