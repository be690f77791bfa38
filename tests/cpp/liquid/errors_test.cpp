// The error text and its trace frames, parse errors, and the nesting bounds.
#include <string>

#include "liquid/error.h"
#include "render_cases.h"

namespace vt::liquid::testing {
namespace {

// With no trace, details follow the message directly under "  with:". In the last case, the detail
// added before the first trace prints under that trace's frame, and the detail added after the
// second trace prints under the second frame.
TEST(Errors, DisplayForm) {
  EXPECT_EQ(Error("plain").display(), "liquid: plain\n");
  EXPECT_EQ(Error("m").with_trace("{{ x }}").display(), "liquid: m\nfrom: {{ x }}\n");
  EXPECT_EQ(Error("m").with_detail("a", "1").with_detail("b", "2").display(),
            "liquid: m\n  with:\n    a=1\n    b=2\n");
  EXPECT_EQ(Error("m")
                .with_detail("a", "1")
                .with_trace("{{ inner }}")
                .with_trace("{% for %}")
                .with_detail("c", "3")
                .display(),
            "liquid: m\nfrom: {{ inner }}\n  with:\n    a=1\nfrom: {% for %}\n  with:\n    c=3\n");
}

// A parse error's frame is the markup of the offending tag or output, and its details end with the
// 1-based line of that markup. An unclosed block names the opening tag and the end tag it
// expected. An {% endfor %} while an {% if %} is still open is an unexpected tag rather than a
// close of the for. Inside {% liquid %}, the frame is the bare line and the line count runs from
// the template's start, hence line=3.
TEST(Errors, ParseErrorsNameTheTag) {
  const Case cases[] = {
      {"a\n{% frobnicate x %}", "{}",
       "liquid: Unknown tag\nfrom: {% frobnicate x %}\n  with:\n    tag=frobnicate\n    line=2\n"},
      {"{% endif %}", "{}",
       "liquid: Unexpected tag\nfrom: {% endif %}\n  with:\n    tag=endif\n    line=1\n"},
      {"{% for x in xs %}{% else %}{% else %}{% endfor %}", "{}",
       "liquid: Unexpected tag\nfrom: {% else %}\n  with:\n    tag=else\n    line=1\n"},
      {"{% if a %}open", "{}",
       "liquid: Unclosed block\nfrom: {% if a %}\n  with:\n    expected=endif\n    line=1\n"},
      {"{% for x in xs %}{% if a %}{% endfor %}", "{}",
       "liquid: Unexpected tag\nfrom: {% endfor %}\n  with:\n    tag=endfor\n    line=1\n"},
      {"{% raw %}never closed", "{}",
       "liquid: Unclosed block\nfrom: {% raw %}\n  with:\n    expected=endraw\n    line=1\n"},
      {"{% comment %}never closed", "{}",
       "liquid: Unclosed block\nfrom: {% comment %}\n  with:\n    expected=endcomment\n"
       "    line=1\n"},
      {"x\n\n{{ name", "{}", "liquid: Unclosed output\nfrom: {{ name\n  with:\n    line=3\n"},
      {"{% if a", "{}", "liquid: Unclosed tag\nfrom: {% if a\n  with:\n    line=1\n"},
      {"{{ x | nofilter }}", "{}",
       "liquid: Unknown filter\nfrom: {{ x | nofilter }}\n  with:\n    filter=nofilter\n"
       "    line=1\n"},
      {"{{ x | append }}", "{}",
       "liquid: Invalid filter arguments\nfrom: {{ x | append }}\n  with:\n    filter=append\n"
       "    expected=1\n    given=0\n    line=1\n"},
      {"{{ x | truncate: 1, 2, 3 }}", "{}",
       "liquid: Invalid filter arguments\nfrom: {{ x | truncate: 1, 2, 3 }}\n  with:\n"
       "    filter=truncate\n    expected=0 to 2\n    given=3\n    line=1\n"},
      {"{{ x | upcase: flag: true }}", "{}",
       "liquid: Unknown filter argument\nfrom: {{ x | upcase: flag: true }}\n  with:\n"
       "    filter=upcase\n    argument=flag\n    line=1\n"},
      {"{{ 'a' 'b' }}", "{}",
       "liquid: Unexpected token\nfrom: {{ 'a' 'b' }}\n  with:\n    found=\"b\"\n"
       "    expected=end of markup\n    line=1\n"},
      {"{% assign = 1 %}", "{}",
       "liquid: Unexpected token\nfrom: {% assign = 1 %}\n  with:\n    found='='\n"
       "    expected=a name\n    line=1\n"},
      {"{% for x of xs %}{% endfor %}", "{}",
       "liquid: Unexpected token\nfrom: {% for x of xs %}\n  with:\n    found='of'\n"
       "    expected='in'\n    line=1\n"},
      {"{% if a == %}{% endif %}", "{}",
       "liquid: Unexpected token\nfrom: {% if a == %}\n  with:\n    found=end of markup\n"
       "    expected=a value\n    line=1\n"},
      {"{{ 'open }}", "{}",
       "liquid: Unexpected token\nfrom: {{ 'open }}\n  with:\n    found=''open'\n"
       "    expected=a value\n    line=1\n"},
      {"{% if a %}{% endif a %}", "{}",
       "liquid: Unexpected token\nfrom: {% endif a %}\n  with:\n    found='a'\n"
       "    expected=end of markup\n    line=1\n"},
      {"{% liquid\nassign x = 1\nbogus\n%}", "{}",
       "liquid: Unknown tag\nfrom: bogus\n  with:\n    tag=bogus\n    line=3\n"},
  };
  expect_cases(cases);
}

// A render error's first frame is the failing markup. Each enclosing block then adds its own
// frame, innermost first. A failure in a block's own markup, such as the case expression o.k, has
// only that one frame.
TEST(Errors, RenderErrorsTraceTheirBlocks) {
  const Case cases[] = {
      {"{% for m in ms %}{% if m.ok %}{{ m.name }}{% endif %}{% endfor %}",
       R"({"ms": [{"ok": true}]})",
       "liquid: Unknown index\nfrom: {{ m.name }}\n  with:\n    variable=m.name\n"
       "    requested index=name\nfrom: {% if m.ok %}\nfrom: {% for m in ms %}\n"},
      {"{% if false %}{% elsif x > 1 %}{% endif %}", "{}",
       "liquid: Unknown variable\nfrom: {% elsif x > 1 %}\n  with:\n    requested variable=x\n"
       "from: {% if false %}\n"},
      {"{% case 1 %}{% when y %}{% endcase %}", "{}",
       "liquid: Unknown variable\nfrom: {% when y %}\n  with:\n    requested variable=y\n"
       "from: {% case 1 %}\n"},
      {"{% case o.k %}{% when 1 %}{% else %}e{% endcase %}", R"({"o": {}})",
       "liquid: Unknown index\nfrom: {% case o.k %}\n  with:\n    variable=o.k\n"
       "    requested index=k\n"},
      {"{{ 1 | divided_by: 0 }}", "{}",
       "liquid: Division by zero\nfrom: {{ 1 | divided_by: 0 }}\n  with:\n    filter=divided_by\n"},
      {"{% capture c %}{{ 1 | modulo: 0 }}{% endcapture %}", "{}",
       "liquid: Division by zero\nfrom: {{ 1 | modulo: 0 }}\n  with:\n    filter=modulo\n"
       "from: {% capture c %}\n"},
      {"{% for x in xs limit: 'many' %}{% endfor %}", R"({"xs": []})",
       "liquid: Invalid loop argument\nfrom: {% for x in xs limit: 'many' %}\n  with:\n"
       "    argument=limit\n    value=many\n"},
  };
  expect_cases(cases);
}

// The 5000 opened ifs are never closed, yet the nesting limit of 100 is reported before any
// unclosed-block error.
TEST(Errors, DeepNestingFailsInsteadOfOverflowing) {
  std::string blocks;
  for (int i = 0; i < 5000; ++i) {
    blocks += "{% if true %}";
  }
  EXPECT_EQ(render_text(blocks),
            "liquid: Blocks nested too deeply\nfrom: {% if true %}\n  with:\n    limit=100\n"
            "    line=1\n");

  std::string brackets = "{{ a";
  for (int i = 0; i < 5000; ++i) {
    brackets += "[a";
  }
  brackets += " }}";
  // Only the first 46 characters are compared, the message line plus "from: {{ ", because the rest
  // of the frame repeats the long markup.
  EXPECT_EQ(render_text(brackets).substr(0, 46), "liquid: Expression nested too deeply\nfrom: {{ ");

  std::string ranges = "{{ ";
  for (int i = 0; i < 5000; ++i) {
    ranges += "(";
  }
  // The 5000 parentheses are never closed, yet the depth error comes first; 37 characters is
  // exactly the message line.
  EXPECT_EQ(render_text(ranges + " }}").substr(0, 37), "liquid: Expression nested too deeply\n");

  // At the limit everything still works.
  std::string deepest;
  // Exactly 100 nested blocks still render their innermost text, so the limit counts up to and
  // including 100.
  for (int i = 0; i < 100; ++i) {
    deepest += "{% if true %}";
  }
  deepest += "in";
  for (int i = 0; i < 100; ++i) {
    deepest += "{% endif %}";
  }
  EXPECT_EQ(render_text(deepest), "in");
}

}  // namespace
}  // namespace vt::liquid::testing
