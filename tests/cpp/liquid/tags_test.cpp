// Tags and blocks, and whitespace control.
#include <string>

#include "render_cases.h"

namespace vt::liquid::testing {
namespace {

// nil and null write nothing, and 2.0 keeps its decimal. An array writes its items back to back
// with nesting flattened and nil empty, giving "1a23". An object writes as compact JSON, and a
// range as "1..3". Braces that open no tag pass through as text.
TEST(Tags, OutputAndText) {
  const Case cases[] = {
      {"Hello {{ name }}!", R"({"name": "World"})", "Hello World!"},
      {"{{ 'single' }}{{ \"double\" }}", "{}", "singledouble"},
      {"{{ 1 }} {{ -2 }} {{ 2.5 }} {{ 2.0 }} {{ true }} {{ false }}[{{ nil }}][{{ null }}]", "{}",
       "1 -2 2.5 2.0 true false[][]"},
      {"{{ list }}", R"({"list": [1, "a", [2, 3], null]})", "1a23"},
      {"{{ obj }}", R"({"obj": {"a": [1, "x"]}})", R"({"a":[1,"x"]})"},
      {"{{ (1..3) }}", "{}", "1..3"},
      {"no tags at all {", "{}", "no tags at all {"},
      {"{ {x} }", "{}", "{ {x} }"},
  };
  expect_cases(cases);
}

// assign hides a global of the same name for the rest of the template. capture stores rendered
// text. A nested capture sets its own variable and adds nothing to the outer one, giving "acb".
// After a loop, the loop variable's name again reads the value it had before ("12kept"). Inside
// the loop, the loop variable hides an assign to the same name, but that assign survives the loop
// ("12x").
TEST(Tags, AssignCaptureAndScope) {
  const Case cases[] = {
      {"{% assign x = 'a' | upcase %}{{ x }}", "{}", "A"},
      {"{% assign name = 'local' %}{{ name }}", R"({"name": "global"})", "local"},
      {"{% capture c %}[{{ v }}]{% endcapture %}{{ c }}{{ c }}", R"({"v": 1})", "[1][1]"},
      {"{% capture outer %}a{% capture inner %}b{% endcapture %}c{% endcapture %}{{ outer }}"
       "{{ inner }}",
       "{}", "acb"},
      // Assignments inside a loop outlive it; the loop variable does not hide them afterwards.
      {"{% for i in (1..3) %}{% assign last = i %}{% endfor %}{{ last }}", "{}", "3"},
      {"{% assign i = 'kept' %}{% for i in (1..2) %}{{ i }}{% endfor %}{{ i }}", "{}", "12kept"},
      {"{% for i in (1..2) %}{% assign i = 'x' %}{{ i }}{% endfor %}{{ i }}", "{}", "12x"},
  };
  expect_cases(cases);
}

// increment writes the counter and then adds one; decrement subtracts one and then writes it. They
// share one counter per name, starting at 0, so increment, decrement, increment writes "000". With
// no assign of that name, {{ n }} reads the counter, which is 1 after one increment.
TEST(Tags, Counters) {
  const Case cases[] = {
      {"{% increment n %}{% increment n %}{% increment n %}", "{}", "012"},
      {"{% decrement n %}{% decrement n %}", "{}", "-1-2"},
      {"{% increment n %}{% decrement n %}{% increment n %}", "{}", "000"},
      // Counters are separate from assignments of the same name, which hide them.
      {"{% assign n = 10 %}{% increment n %}{% increment n %}{{ n }}", "{}", "0110"},
      {"{% increment n %}{{ n }}", "{}", "01"},
  };
  expect_cases(cases);
}

// Two cycle tags with the same values and no group name share a position, giving "ab"; a tag with
// other values starts at its first. Named groups keep separate positions even with equal values,
// so g1, g2, g1 gives "aab". Values may be variables.
TEST(Tags, Cycle) {
  const Case cases[] = {
      {"{% for i in (1..4) %}{% cycle 'a', 'b', 'c' %}{% endfor %}", "{}", "abca"},
      {"{% cycle 'a', 'b' %}{% cycle 'a', 'b' %}{% cycle 'x', 'y' %}", "{}", "abx"},
      {"{% cycle 'g1': 'a', 'b' %}{% cycle 'g2': 'a', 'b' %}{% cycle 'g1': 'a', 'b' %}", "{}",
       "aab"},
      {"{% for i in (1..3) %}{% cycle v, 'x' %}{% endfor %}", R"({"v": 7})", "7x7"},
  };
  expect_cases(cases);
}

// Only nil and false are false, so b = 0 takes the elsif. An unless whose condition holds still
// checks its elsif.
TEST(Tags, IfUnlessElsif) {
  const Case cases[] = {
      {"{% if a %}A{% elsif b %}B{% else %}C{% endif %}", R"({"a": true, "b": true})", "A"},
      {"{% if a %}A{% elsif b %}B{% else %}C{% endif %}", R"({"a": false, "b": 0})", "B"},
      {"{% if a %}A{% elsif b %}B{% else %}C{% endif %}", R"({"a": null, "b": false})", "C"},
      {"{% unless a %}not a{% endunless %}", R"({"a": false})", "not a"},
      {"{% unless a %}not a{% else %}a{% endunless %}", R"({"a": 1})", "a"},
      {"{% unless a %}1{% elsif b %}2{% endunless %}", R"({"a": true, "b": true})", "2"},
      {"{% if a %}{% if b %}ab{% else %}a{% endif %}{% endif %}", R"({"a": 1, "b": false})", "a"},
  };
  expect_cases(cases);
}

// when lists its values with commas or `or`. Every matching when renders, not only the first,
// giving "Aagain". Text before the first when is dropped, and 1.0 equals 1.
TEST(Tags, Case) {
  const Case cases[] = {
      {"{% case x %}{% when 1 %}one{% when 2, 3 %}two-three{% else %}other{% endcase %}",
       R"({"x": 3})", "two-three"},
      {"{% case x %}{% when 1 %}one{% when 2 or 3 %}two-three{% else %}other{% endcase %}",
       R"({"x": 9})", "other"},
      {"{% case x %}{% when 'a' %}A{% when 'a' %}again{% endcase %}", R"({"x": "a"})", "Aagain"},
      {"{% case x %}ignored{% when 1.0 %}float equals int{% endcase %}", R"({"x": 1})",
       "float equals int"},
      {"{% case x %}{% when 1 %}one{% endcase %}", R"({"x": 2})", ""},
      // Without a `when` nothing is compared, so an absent subject is no error.
      {"{% case missing %}{% else %}e{% endcase %}", "{}", "e"},
      {"{% case o.k %}{% else %}e{% endcase %}", R"({"o": {}})", "e"},
      {"[{% case missing %}{% endcase %}]", "{}", "[]"},
  };
  expect_cases(cases);
}

// limit and offset pick the items before reversed applies, so reversed with limit 2 over 1, 2, 3
// gives "21". A numeric text works as a limit. A text iterates once as a whole, and an object
// iterates as [key, value] pairs. forloop.name joins the variable and the collection with a dash.
// offset: continue resumes where the last loop of the same name and collection stopped, so a loop
// over j starts over. Once the items are used up, it runs else. break outside any loop stops the
// rest of the template.
TEST(Tags, For) {
  const Case cases[] = {
      {"{% for x in xs %}{{ x }},{% endfor %}", R"({"xs": [1, 2, 3]})", "1,2,3,"},
      {"{% for x in xs limit: 2 %}{{ x }}{% endfor %}", R"({"xs": [1, 2, 3]})", "12"},
      {"{% for x in xs offset: 1 %}{{ x }}{% endfor %}", R"({"xs": [1, 2, 3]})", "23"},
      {"{% for x in xs offset: 1 limit: 1 %}{{ x }}{% endfor %}", R"({"xs": [1, 2, 3]})", "2"},
      {"{% for x in xs reversed %}{{ x }}{% endfor %}", R"({"xs": [1, 2, 3]})", "321"},
      {"{% for x in xs reversed limit: 2 %}{{ x }}{% endfor %}", R"({"xs": [1, 2, 3]})", "21"},
      {"{% for x in xs limit: n %}{{ x }}{% endfor %}", R"({"xs": [1, 2, 3], "n": "2"})", "12"},
      // A nil limit or offset is as if none was given.
      {"{% for x in xs limit: n offset: n %}{{ x }}{% endfor %}", R"({"xs": [1, 2], "n": null})",
       "12"},
      {"{% for i in (2..4) %}{{ i }}{% endfor %}", "{}", "234"},
      {"{% for i in (a..b) %}{{ i }}{% endfor %}", R"({"a": 1, "b": 3})", "123"},
      {"{% for i in (3..1) %}{{ i }}{% else %}none{% endfor %}", "{}", "none"},
      {"{% for x in xs %}{{ x }}{% else %}empty{% endfor %}", R"({"xs": []})", "empty"},
      {"{% for x in xs %}{{ x }}{% else %}nil{% endfor %}", R"({"xs": null})", "nil"},
      {"{% for x in s %}[{{ x }}]{% endfor %}", R"({"s": "text"})", "[text]"},
      {"{% for pair in o %}{{ pair[0] }}={{ pair[1] }};{% endfor %}", R"({"o": {"a": 1, "b": 2}})",
       "a=1;b=2;"},
      {"{% for x in xs %}{% if x == 2 %}{% continue %}{% endif %}{% if x == 4 %}{% break %}"
       "{% endif %}{{ x }}{% endfor %}",
       R"({"xs": [1, 2, 3, 4, 5]})", "13"},
      {"{% for x in xs %}{{ forloop.index }}{{ forloop.index0 }}{{ forloop.rindex }}"
       "{{ forloop.rindex0 }}{{ forloop.first }}{{ forloop.last }}{{ forloop.length }} "
       "{% endfor %}",
       R"({"xs": ["a", "b"]})", "1021truefalse2 2110falsetrue2 "},
      {"{% for a in (1..2) %}{% for b in (1..2) %}{{ forloop.parentloop.index }}{{ b }} "
       "{% endfor %}{% endfor %}",
       "{}", "11 12 21 22 "},
      {"{% for x in xs %}{{ forloop.name }}{% endfor %}", R"({"xs": [1]})", "x-xs"},
      // A loop kept in a variable outlives its block; a finished loop stands past its last item.
      {"{% for x in xs %}{% assign kept = forloop %}{% for y in xs %}{% assign inner = forloop %}"
       "{% endfor %}{% endfor %}{{ kept.index }} {{ kept.length }} {{ inner.parentloop.index }}",
       R"({"xs": [1, 2]})", "3 2 3"},
      {"{% for x in xs %}{{ x }}{% endfor %}{{ x }}", R"({"xs": [1], "x": "outer"})", "1outer"},
      {"{% break %}after", "{}", ""},
      {"{% for x in xs limit: 2 %}{{ x }}{% endfor %};{% for x in xs offset: continue limit: 2 %}"
       "{{ x }}{% endfor %};{% for x in xs offset: continue %}{{ x }}{% endfor %};"
       "{% for x in xs offset: continue %}{{ x }}{% else %}done{% endfor %}",
       R"({"xs": [1, 2, 3, 4, 5]})", "12;34;5;done"},
      {"{% for x in xs offset: continue %}{{ x }}{% endfor %}", R"({"xs": [1, 2]})", "12"},
      // A loop continues the last loop over the same variable and the same collection, ranges
      // named by their ends whatever their spacing.
      {"{% for i in (1..3) %}{{ i }}{% endfor %}|{% for i in (0..2) offset: continue %}{{ i }}"
       "{% endfor %}",
       "{}", "123|012"},
      {"{% for i in (1..5) limit: 2 %}{{ i }}{% endfor %}|{% for i in ( 1 .. 5 ) offset: continue "
       "%}"
       "{{ i }}{% endfor %}|{% for j in (1..5) offset: continue %}{{ j }}{% endfor %}",
       "{}", "12|345|12345"},
      {"{% for i in (a..b) %}{{ forloop.name }};{% endfor %}{% for i in ( 1..2 ) %}"
       "{{ forloop.name }};{% endfor %}",
       R"({"a": 1, "b": 1})", "i-(a..b);i-(1..2);i-(1..2);"},
  };
  expect_cases(cases);
}

// cols: 2 puts two cells in each row, so three items fill row1 with 1 and 2 and row2 with 3. Only
// the first row's opening tag is followed by a newline. limit 2 offset 1 renders items 2 and 3 as
// columns 1 and 2 of row 1. An empty collection still writes one empty row.
TEST(Tags, Tablerow) {
  const Case cases[] = {
      {"{% tablerow x in xs cols: 2 %}{{ x }}{% endtablerow %}", R"({"xs": [1, 2, 3]})",
       "<tr class=\"row1\">\n<td class=\"col1\">1</td><td class=\"col2\">2</td></tr>\n"
       "<tr class=\"row2\"><td class=\"col1\">3</td></tr>\n"},
      {"{% tablerow x in xs limit: 2 offset: 1 %}{{ tablerowloop.col }}{{ tablerowloop.row }}"
       "{{ tablerowloop.col_first }}{% endtablerow %}",
       R"({"xs": [1, 2, 3]})",
       "<tr class=\"row1\">\n<td class=\"col1\">11true</td><td class=\"col2\">21false</td>"
       "</tr>\n"},
      {"{% tablerow x in xs %}{{ x }}{% endtablerow %}", R"({"xs": []})",
       "<tr class=\"row1\">\n</tr>\n"},
  };
  expect_cases(cases);
}

// ifchanged writes its body only when the rendered body differs from the previous one, so 1, 1, 2,
// 2, 1 gives "121". comment skips all up to its matching endcomment, even an unfinished tag and a
// nested comment. raw writes its body unparsed. The liquid tag takes one statement per line and
// writes only through echo.
TEST(Tags, IfchangedCommentRawEchoLiquid) {
  const Case cases[] = {
      {"{% for x in xs %}{% ifchanged %}{{ x }}{% endifchanged %}{% endfor %}",
       R"({"xs": [1, 1, 2, 2, 1]})", "121"},
      {"a{% comment %} {{ nothing }} {% if %} {% comment %}nested{% endcomment %} {% endcomment "
       "%}b",
       "{}", "ab"},
      {"{% raw %}{{ not parsed }} {% if %}{% endraw %}", "{}", "{{ not parsed }} {% if %}"},
      {"{% echo 'x' | upcase %}", "{}", "X"},
      {"{% liquid\n  assign x = 3\n  if x > 2\n    echo 'big'\n  endif\n  for i in (1..2)\n"
       "    echo i\n  endfor\n%}",
       "{}", "big12"},
      {"{% liquid comment\n echo 'hidden'\n endcomment\n echo 'shown' %}", "{}", "shown"},
  };
  expect_cases(cases);
}

// raw must return its body unchanged, however many tag openers it holds; here 20,000 of them are
// followed by a single closing "x %}".
TEST(Tags, RawHoldsManyTagOpeners) {
  std::string body;
  for (int i = 0; i < 20000; ++i) {
    body += "{% ";
  }
  body += "x %}";
  EXPECT_EQ(render_text("{% raw %}" + body + "{% endraw %}"), body);
}

// A dash inside a delimiter strips all white space on that side, including newlines, tabs and
// "\r\n", so "a  \n {{- 'b' -}} \n\t c" gives "abc". A dash on one side only strips that side.
TEST(Tags, WhitespaceControl) {
  const Case cases[] = {
      {"a  \n {{- 'b' -}} \n\t c", "{}", "abc"},
      {"a \n {%- if true -%} \n b \n {%- endif -%} \n c", "{}", "abc"},
      {"a \n {% if true -%} \n b \n {%- endif %} \n c", "{}", "a \n b \n c"},
      {"{%- raw -%}  raw  {%- endraw -%}", "{}", "raw"},
      {"x\r\n\r\n  {{- 'y' }}", "{}", "xy"},
      {"{{- 'only' -}}", "{}", "only"},
      {"[ {%- liquid assign a = 1 -%} ]{{ a }}", "{}", "[]1"},
  };
  expect_cases(cases);
}

// A block whose bodies hold only white space and tags that write nothing writes no white space.
// Output tags count as writing even when empty, and so do increment, decrement and cycle, so their
// spaces stay.
TEST(Tags, BlankBodiesWriteNothing) {
  const Case cases[] = {
      {"[{% if true %}  {% endif %}]", "{}", "[]"},
      {"[{% for i in (1..2) %} \n {% endfor %}]", "{}", "[]"},
      {"[{% unless false %}\t{% endunless %}]", "{}", "[]"},
      {"[{% case 1 %}{% when 1 %}  {% else %} {% endcase %}]", "{}", "[]"},
      {"[{% if false %}{% elsif true %} {% else %}\n{% endif %}]", "{}", "[]"},
      {"[{% ifchanged %} {% endifchanged %}]", "{}", "[]"},
      // Tags that write nothing leave a body blank; the tags still run.
      {"[{% if true %}\n  {% assign a = 1 %}\n  {% capture c %}kept {% endcapture %}\n"
       "  {% comment %}x{% endcomment %} {% raw %} {% endraw %}\n{% endif %}]{{ a }}{{ c }}",
       "{}", "[]1kept "},
      {"[{% for i in (1..3) %} {% if i == 2 %} {% break %} {% endif %} {% continue %} "
       "{% endfor %}]",
       "{}", "[]"},
      {"[{% if true %} {% if true %} {% for i in (1..2) %} {% endfor %} {% endif %} {% endif %}]",
       "{}", "[]"},
      // One body with anything else to write keeps the white space of every body of its block.
      {"[{% if false %}x{% else %}  {% endif %}]", "{}", "[  ]"},
      {"[{% if true %}  {% elsif false %}x{% endif %}]", "{}", "[  ]"},
      {"[{% case 1 %}{% when 1 %}  {% when 2 %}x{% endcase %}]", "{}", "[  ]"},
      {"[{% for i in (1..2) %} {% else %}x{% endfor %}]", "{}", "[  ]"},
      {"[{% if true %} {% if false %}x{% endif %} {% endif %}]", "{}", "[  ]"},
      {"[{% if true %} {{ '' }} {% echo '' %} {% endif %}]", "{}", "[   ]"},
      {"[{% if true %} {% increment n %} {% decrement n %} {% cycle 'c' %} {% endif %}]", "{}",
       "[ 0 0 c ]"},
      {"[{% for i in (1..2) %} {{ i }} {% endfor %}]", "{}", "[ 1  2 ]"},
      // A table writes its markup around a blank body; what a capture stores is not written.
      {"[{% if true %} {% tablerow i in (1..2) %} {% endtablerow %} {% endif %}]", "{}",
       "[ <tr class=\"row1\">\n<td class=\"col1\"></td><td class=\"col2\"></td></tr>\n ]"},
      {"{% capture c %} \n {% endcapture %}[{{ c }}]", "{}", "[ \n ]"},
      // The template itself is no block.
      {"  {% assign a = 1 %}  ", "{}", "    "},
  };
  expect_cases(cases);
}

// Reaching include or render replaces the whole output, even text already written, with the error.
// The error names the partial, and its from lines trace outward through the enclosing tags.
TEST(Tags, PartialsFailClearly) {
  const Case cases[] = {
      {"a{% include 'header' %}", "{}",
       "liquid: Partial templates are not supported\n"
       "from: {% include 'header' %}\n  with:\n    partial=header\n"},
      {"{% if true %}{% render 'card', x: 1 %}{% endif %}", "{}",
       "liquid: Partial templates are not supported\n"
       "from: {% render 'card', x: 1 %}\n  with:\n    partial=card\n"
       "from: {% if true %}\n"},
      // Never rendered, never an error.
      {"{% if false %}{% include 'x' %}{% endif %}ok", "{}", "ok"},
  };
  expect_cases(cases);
}

}  // namespace
}  // namespace vt::liquid::testing
