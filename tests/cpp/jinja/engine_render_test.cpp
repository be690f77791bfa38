/*
 * Checks the template engine against tables of RenderCase rows. Each row holds template source, a
 * JSON context text (empty when none is needed) and the exact expected output or error text. Each
 * TEST hands one table to expect_cases, so a new case needs only a new row in the matching table.
 * Failures read as "error: kind: detail (in chat_template.jinja:N)", with N the source line where
 * the fault sits. The tables cover printing, whitespace control, expressions, statements, macros,
 * other templates and syntax errors.
 */
#include <gtest/gtest.h>

#include "render_case.h"

namespace vt::jinja::testing {
namespace {

// Floats always show a decimal part, and 1e16 and 1e-7 print in full; none, true and false print
// in lower case whatever their spelling in the source. A string prints bare at the top level but
// quoted inside a container, tuples print as lists, and mappings keep insertion order. An
// undefined name prints as nothing on its own and as undefined inside a list. Worked escape: in
// '\x41\101\18' both \x41 and \101 are A, and \18 reads octal 1 then a plain 8, since 8 is no
// octal digit.
constexpr RenderCase kPrinting[] = {
    {"{{ none }}|{{ true }}|{{ False }}|{{ 42 }}|{{ 1.0 }}|{{ 1e16 }}|{{ 1e-7 }}", "",
     "none|true|false|42|1.0|10000000000000000.0|0.0000001"},
    {"{{ missing }}|{{ [missing] }}", "", "|[undefined]"},
    {"{{ x }}|{{ y }}|{{ z }}", R"({"x": "a<b>&", "y": [1, "s", null], "z": {"k": true}})",
     R"(a<b>&|[1, "s", none]|{"k": true})"},
    {"{{ 'a\\n\\t\\u00e9\\'' }}", "", "a\n\t\xc3\xa9'"},
    {"{{ 'a' \"b\" }}", "", "ab"},
    // \x and octal escapes name code points; an escape the decoder does not know stays as written.
    {"{{ '\\x41\\101\\0'|length }} {{ '\\x41\\101\\18' }} {{ '\\xe9\\351' }} {{ '\\z\\q\\a' }} {{ "
     "'a\\/b' }}",
     "",
     "3 AA\x01"
     "8 \xc3\xa9\xc3\xa9 \\z\\q\\a a/b"},
    {"{{ 1_000 }} {{ 1.5e3 }}", "", "1000 1500.0"},
    {"{{ (1, 2) }} {{ () }} {{ {'b': 1, 'a': 2} }}", "", R"([1, 2] [] {"b": 1, "a": 2})"},
};

// One trailing newline of the source is dropped (a\n\n keeps one, and \r\n counts as one), and the
// newline right after a block or comment tag is removed. Spaces before a block or comment tag at a
// line start are stripped, but not before a print tag. A minus inside a delimiter trims all
// whitespace on that side, newlines included. A plus before a block tag keeps the leading spaces,
// and a plus at a block tag's end keeps the newline after it. A "}}" inside a string literal does
// not end the print tag.
constexpr RenderCase kWhitespace[] = {
    {"a\n", "", "a"},
    {"a\n\n", "", "a\n"},
    {"a\r\n", "", "a"},
    {"{% if true %}\nx\n{% endif %}\ny", "", "x\ny"},
    {"a\n  {% if true %}b{% endif %}\n", "", "a\nb"},
    {"a\n  {# c #}\nb", "", "a\nb"},
    {"a  {{- 1 -}}  b", "", "a1b"},
    {"x\n {#- c -#} \n y", "", "xy"},
    {"a\n  {%+ if true %}x{% endif %}\nb", "", "a\n  xb"},
    {"a\n{% if true +%}\nx{% endif %}", "", "a\n\nx"},
    {"a\n  {{ 1 }}\nb", "", "a\n  1\nb"},
    {"  {% raw %}  {{ x }} {% endraw %}\nz", "", "  {{ x }} z"},
    {"a {%- raw -%} b {%- endraw -%} c", "", "abc"},
    {"{% for x in [1,2] %}\n  {{ x }}\n{% endfor %}", "", "  1\n  2\n"},
    {"a{{ \"}}\" }}b{{ {\"a\": {\"b\": 1}} }}", "", "a}}b{\"a\": {\"b\": 1}}"},
};

// Integers go past 64 bits: 2 ** 70 and 18446744073709551615 + 1 print exactly, while 2 ** 127 and
// 18446744073709551615 squared are refused. Precedence differs from Python in places. 2**3**2 is
// 64, so ** groups left to right; -3 ** 2 is 9, so the minus applies first; ~ binds tighter than
// +, so 'a' ~ 1 + 2 becomes 'a1' + 2 and fails. // and % round toward minus infinity (-7 // 2 is
// -4, 7 % -3 is -2), / always gives a float, and a zero divisor is an error.
constexpr RenderCase kExpressions[] = {
    {"{{ 2 ** 70 }}", "", "1180591620717411303424"},
    {"{{ 2 ** 127 }}", "",
     "error: invalid operation: unable to calculate 2 ** 127 (in chat_template.jinja:1)"},
    {"{{ x + 1 }}|{{ x * y }}", R"({"x": 18446744073709551615, "y": -9223372036854775808})",
     "18446744073709551616|-170141183460469231722463931679029329920"},
    {"{{ x * x }}", R"({"x": 18446744073709551615})",
     "error: invalid operation: unable to calculate 18446744073709551615 * "
     "18446744073709551615 (in chat_template.jinja:1)"},
    {"{{ 7 // 2 }} {{ -7 // 2 }} {{ 7 % -3 }} {{ 7 / 2 }} {{ 4 / 2 }} {{ 2 ** -1 }}", "",
     "3 -4 -2 3.5 2.0 0.5"},
    {"{{ 1 / 0 }}", "",
     "error: invalid operation: unable to calculate 1 / 0 (in chat_template.jinja:1)"},
    {"{{ 1 // 0 }}", "",
     "error: invalid operation: unable to calculate 1 // 0 (in chat_template.jinja:1)"},
    {"{{ 2**3**2 }} {{ -3 ** 2 }} {{ -2|abs }}", "", "64 9 2"},
    {"{{ 2**3**2 }} {{ -3 ** 2 }} {{ 1 + 2 * 3 }} {{ (1 + 2) * 3 }}", "", "64 9 7 9"},
    {"{{ 'a' ~ 1 ~ none ~ missing }}", "", "a1none"},
    {"{{ not 1 == 2 }} {{ 0 or 1 and 2 }} {{ 1 and 0 or 3 }} {{ not 0 and 0 }} {{ 10 - 3 - 2 }} "
     "{{ 1 + 2 in [3] }} {{ not 1 in [1] }} {{ 'a' ~ 'b' == 'ab' }} {{ 1 < 3 < 2 or 'f' }}",
     "", "true 2 3 0 5 true false true f"},
    {"{{ 'a' ~ 1 + 2 }}", "",
     "error: invalid operation: tried to use + operator on unsupported types string and number "
     "(in chat_template.jinja:1)"},
    {"{{ 'a' + 'b' }} {{ [1] + [2] }} {{ 'ab' * 2 }} {{ [0] * 3 }}", "",
     "ab [1, 2] abab [0, 0, 0]"},
    // Concatenation may extend a list in place; every earlier value keeps its own items.
    {"{% set ns = namespace(items=[]) %}{% for i in range(4) %}{% set ns.items = ns.items + [i] %}"
     "{% endfor %}{% set a = ns.items %}{% set b = a + [4] %}{% set c = a + [5] %}{% set d = a + a "
     "%}"
     "{{ a }} {{ b }} {{ c }} {{ d }} {% for x in a %}{% set a = a + [x] %}{% endfor %}{{ a }}",
     "", "[0, 1, 2, 3] [0, 1, 2, 3, 4] [0, 1, 2, 3, 5] [0, 1, 2, 3, 0, 1, 2, 3] [0, 1, 2, 3]"},
    {"{% set a = [1] %}{% set b = a + [a] %}{% set c = b + [{'k': b}] %}{% set d = c + [c] %}"
     "{{ a }} {{ b }} {{ c|length }} {{ d[3][2].k }}",
     "", "[1] [1, [1]] 3 [1, [1]]"},
    // A macro or loop that keeps the list itself is not put into it in place (nothing would free
    // either); the sanitizer build's leak check holds this.
    {"{% for i in [1] %}{% set l = [0] %}{% macro m() %}{{ l|length }}{% endmacro %}"
     "{% set l2 = l + [m] %}{% set l3 = l + [loop] %}{{ l2|length }}{{ l2[1]() }}{{ l3|length }}"
     "{% endfor %}",
     "", "212"},
    {"{{ 1 + 'a' }}", "",
     "error: invalid operation: tried to use + operator on unsupported types number and string "
     "(in chat_template.jinja:1)"},
    {"{{ 1 < 2 < 3 }} {{ 3 > 2 > 2 }} {{ 1 == 1.0 }} {{ 'a' != 'b' }} {{ [1, 2] < [1, 3] }}", "",
     "true false true true true"},
    {"{{ 'b' in 'abc' }} {{ 1 in [1, 2] }} {{ 'k' in d }} {{ 'x' not in d }} {{ 1 in missing }}",
     R"({"d": {"k": 1}})", "true true true true false"},
    {"{{ 0 or 'x' }} {{ 1 and 'y' }} {{ '' and 1 }} {{ none or missing }}|{{ not 0 }}", "",
     "x y  |true"},
    {"{{ 'y' if x else 'n' }} {{ 'y' if not x }}|{{ x.a if x else 'd' }}", "", "n y|d"},
    {"{{ xs[1] }} {{ xs[-1] }} {{ xs[1:] }} {{ xs[:-1] }} {{ xs[::-2] }} {{ xs[9] }}|",
     R"({"xs": [1, 2, 3, 4]})", "2 4 [2, 3, 4] [1, 2, 3] [4, 2] |"},
    {"{{ s[1] }} {{ s[-1] }} {{ s[1:3] }} {{ s[::-1] }}", R"({"s": "h\u00e9llo"})",
     "\xc3\xa9 o \xc3\xa9l oll\xc3\xa9h"},
    {"{{ d.a.b }} {{ d['a']['b'] }} {{ d.missing }}|{{ xs.0 }}",
     R"({"d": {"a": {"b": 5}}, "xs": [7]})", "5 5 |7"},
    {"{{ missing.attr }}", "", "error: undefined value (in chat_template.jinja:1)"},
    {"{{ missing['k'] }}", "", "error: undefined value (in chat_template.jinja:1)"},
    {"{{ none.attr }}|", "", "|"},
    {"{{ 'x'.upper() }}", "",
     "error: unknown method: string has no method named upper (in chat_template.jinja:1)"},
    {"{{ d.items() }}", R"({"d": {}})",
     "error: unknown method: map has no method named items (in chat_template.jinja:1)"},
    {"{{ nofn() }}", "", "error: unknown function: nofn is unknown (in chat_template.jinja:1)"},
    {"{{ x|nofilter }}", "",
     "error: unknown filter: filter nofilter is unknown (in chat_template.jinja:1)"},
    {"{{ x is notest }}", "",
     "error: unknown test: test notest is unknown (in chat_template.jinja:1)"},
    {"\n\n{{ 'a\\x4' }}", "", "error: bad string escape (in chat_template.jinja:3)"},
    {"{{ '\\xZZ' }}", "", "error: bad string escape (in chat_template.jinja:1)"},
    {"{{ '\\400' }}", "", "error: bad string escape (in chat_template.jinja:1)"},
    // An inline `if` after a complete one takes all of it as its value.
    {"{{ 1 if 2 if 3 else 4 }}|{{ 1 if 2 if 0 else 4 }}|{{ 1 if 0 if 3 else 4 }}|"
     "{{ 1 if 2 else 3 if 0 else 5 }}",
     "", "1|4||1"},
    // Booleans are the numbers 0 and 1.
    {"{{ 'a' * true }}|{{ [1] * false }}|{{ true * 'b' }}|{{ true + 1 }}", "", "a|[]|b|2"},
    // Nothing repeated is nothing, however many times; a count past the text limit is refused.
    {"{{ '' * 9223372036854775807 }}|{{ 9223372036854775807 * '' }}|{{ [] * 9223372036854775807 }}"
     "|{{ 'ab' * 0 }}|{{ [1] * -3 }}",
     "", "||[]||[]"},
    {"{{ 'ab' * (2 ** 64 + 1) }}", "",
     "error: invalid operation: repeated text is too long (in chat_template.jinja:1)"},
    // Sequences can be keys; mappings past a handful of keys look them up through their index.
    {"{% set d = {(1, 2): 'p', 'a': 1, 'b': 2, 'c': 3, 'd': 4, 'e': 5, 'f': 6, 'g': 7, 'h': 8, "
     "'a': 9, 1: 'i', 1.0: 'f', true: 't', none: 'n'} %}{{ d[(1, 2)] }}{{ d[[1, 2]] }}{{ d.a }}"
     "{{ d[1] }}{{ d[none] }}{{ d|length }} {{ d|first }} {{ (1, 2) in d }}{{ (2, 1) in d }}",
     "", "pp9tn11 [1, 2] truefalse"},
    {"{{ {(1, 2): 3} }} {{ {(1, 2): 3}[(1, 2)] }}", "", "{[1, 2]: 3} 3"},
    {"{{ {(1, 2): 3}|tojson }}", "",
     "error: invalid operation: cannot serialize to JSON (in chat_template.jinja:1)"},
    {"{{ {[{}]: 1} }}", "", "error: not a key type (in chat_template.jinja:1)"},
};

// loop.index counts from 1 and loop.index0 from 0. With a loop filter, length and index count only
// the items that pass, so [1, 2, 3, 4] if x > 1 gives 1/3 2/3 3/3. Mappings iterate their keys in
// insertion order, and strings iterate by code point. Unpacking needs matching lengths; a string
// or mapping unpacks into its characters or keys. A set inside a loop body stays in that iteration
// and is gone after the loop, while a set inside an if reaches the enclosing scope. A missing
// iterable loops zero times, but a number fails as not iterable.
constexpr RenderCase kStatements[] = {
    {"{% if x %}a{% elif y %}b{% else %}c{% endif %}", R"({"y": 1})", "b"},
    {"{% if x %}a{% elif y %}b{% else %}c{% endif %}", "", "c"},
    {"{% for x in xs %}{{ loop.index0 }}{{ x }}{% if not loop.last %},{% endif %}{% endfor %}",
     R"({"xs": ["a", "b", "c"]})", "0a,1b,2c"},
    {"{% for x in xs %}{{ loop.index }}{{ loop.revindex }}{{ loop.revindex0 }}{{ loop.first }}"
     "{{ loop.length }}{{ loop.previtem }}{{ loop.nextitem }};{% endfor %}",
     R"({"xs": [1, 2]})", "121true22;210false21;"},
    {"{% for x in [] %}a{% else %}empty{% endfor %}", "", "empty"},
    {"{% for x in [1, 2, 3, 4] if x is not none and x > 1 %}{{ loop.index }}/{{ loop.length }} "
     "{% else %}E{% endfor %}",
     "", "1/3 2/3 3/3 "},
    {"{% for x in [1, 2, 3, 4] if x > 1 %}{{ loop.index }}/{{ loop.length }} {% endfor %}", "",
     "1/3 2/3 3/3 "},
    {"{% for x in [1, 2, 3] %}{% if x == 2 %}{% break %}{% endif %}{{ x }}{% endfor %}", "", "1"},
    {"{% for x in [1, 2, 3] %}{% if x == 2 %}{% continue %}{% endif %}{{ x }}{% endfor %}", "",
     "13"},
    {"{% for k in d %}{{ k }}{% endfor %}", R"({"d": {"z": 1, "a": 2}})", "za"},
    {"{% for c in 'h\u00e9' %}[{{ c }}]{% endfor %}", "", "[h][\xc3\xa9]"},
    // A direct caller's ill-formed text: indexing past its last character is undefined, not a
    // throw.
    {"{{ 'a\xe8"
     "b'[2] }}|{{ 'a\xe8"
     "b'[0] }}",
     "", "|a"},
    {"{% for a, b in [[1, 2], [3, 4]] %}{{ a }}{{ b }}{% endfor %}", "", "1234"},
    {"{% for a, b in [[1, 2], [3]] %}{{ a }}{% endfor %}", "",
     "error: cannot unpack: sequence of wrong length (expected 2, got 1) (in "
     "chat_template.jinja:1)"},
    {"{% for a, b in [1, 2] %}{% endfor %}", "",
     "error: cannot unpack: number is not iterable (in chat_template.jinja:1)"},
    {"{% set a, b = none %}", "",
     "error: cannot unpack: none is not iterable (in chat_template.jinja:1)"},
    {"{% set a, b = 'xy' %}{{ b }}{% set c, d = {'k': 1, 'j': 2} %}{{ d }}", "", "yj"},
    // One rule for targets in `for`, `set` and `with`: a parenthesised name is that name, tuples
    // nest, and `(a,)` is a tuple of one.
    {"{% for (a) in [1, 2] %}{{ a }}{% endfor %}{% set (b) = 3 %}{{ b }}"
     "{% with (c) = 4 %}{{ c }}{% endwith %}{% for ((d)) in [5] %}{{ d }}{% endfor %}",
     "", "12345"},
    {"{% for (a, b), c in [((1, 2), 3)] %}{{ a }}{{ b }}{{ c }}{% endfor %}"
     "{% set (d, e), f = ((4, 5), 6) %}{{ d }}{{ e }}{{ f }}{% with (g, h) = (7, 8) %}{{ g }}{{ h "
     "}}"
     "{% endwith %}{% set (i,) = [9] %}{{ i }}{% for (j,) in [[0]] %}{{ j }}{% endfor %}",
     "", "1234567890"},
    {"{% set (a,) = [1, 2] %}", "",
     "error: cannot unpack: sequence of wrong length (expected 1, got 2) (in "
     "chat_template.jinja:1)"},
    {"{% set a, = [5] %}", "",
     "error: syntax error: unexpected `=`, expected identifier (in chat_template.jinja:1)"},
    // `else` runs when the loop did not go past its first item: no items, or a `break` in it.
    {"{% for i in [1, 2] %}{{ i }}{% break %}{% else %}E{% endfor %}", "", "1E"},
    {"{% for i in [1, 2] %}{{ i }}{% if i == 2 %}{% break %}{% endif %}{% else %}E{% endfor %}", "",
     "12"},
    {"{% for i in [1, 2] if i > 1 %}{{ i }}{% break %}{% else %}E{% endfor %}", "", "2E"},
    {"{% for i in [1] %}{{ i }}{% continue %}{% else %}E{% endfor %}", "", "1"},
    // A loop's filter is a whole expression, inline `if` included; the conditions of `if` and
    // `elif` take none (see kSyntaxErrors).
    {"{% for x in [1, 2, 3] if x if x > 1 else false %}{{ x }}{% endfor %}", "", "23"},
    {"{% for x in 5 %}{% endfor %}", "",
     "error: invalid operation: number is not iterable (in chat_template.jinja:1)"},
    {"{% for x in missing %}a{% endfor %}ok", "", "ok"},
    {"{% for x in [[1, [2]], 3] recursive %}{% if x is sequence %}({{ loop(x) }}){% else %}"
     "{{ x }}:{{ loop.depth }}{% endif %}{% endfor %}",
     "", "(1:2(2:3))3:1"},
    {"{% for x in [[1, [2]], 3] recursive %}{% if x[0] is defined %}({{ loop(x) }}){% else %}"
     "{{ x }}:{{ loop.depth }}{% endif %}{% endfor %}",
     "", "(1:2(2:3))3:1"},
    {"{% for x in [[1, [2]], 3] recursive %}{% if x[0] %}({{ loop(x) }}){% else %}"
     "{{ x }}:{{ loop.depth0 }}{% endif %}{% endfor %}",
     "", "(1:1(2:2))3:0"},
    {"{% for i in [1, 2] %}{{ loop.cycle('a', 'b') }}{{ loop.changed(i) }}{% endfor %}", "",
     "atruebtrue"},
    {"{% for i in [1, 2] %}{% if i == 2 %}{{ x }}{% endif %}{% set x = i %}{% endfor %}|{{ x }}",
     "", "|"},
    {"{% set x = 1 %}{% if true %}{% set x = 2 %}{% endif %}{{ x }}", "", "2"},
    {"{% set a, b = 1, 2 %}{{ a }}{{ b }}", "", "12"},
    {"{% set x %}a{{ 1 }}b{% endset %}[{{ x }}]", "", "[a1b]"},
    {"{% with a = 1, b = 2 %}{{ a }}{{ b }}{% endwith %}[{{ a }}]", "", "12[]"},
    {"{% autoescape true %}<{{ '&' }}>{% endautoescape %}", "", "<&amp;>"},
    // Escaping inside `autoescape true`: printed values (containers by their printed text), but
    // not safe texts, nor what a capture or a macro call there made; `autoescape false` inside
    // turns it off, and only a constant turns it on.
    {"{% autoescape true %}{{ x }}{{ '<' ~ '>' }}{{ '<'|upper }}{{ '<'|safe }}{{ '<'|e }}{{ 1 }}"
     "{{ none }}{{ ['<'] }}{% autoescape false %}{{ '&' }}{% endautoescape %}"
     "{% for c in '<' %}{{ c }}{% endfor %}{% endautoescape %}{{ '&' }}",
     R"({"x": "<a>"})", "&lt;a&gt;&lt;&gt;&lt;<&lt;1none[&#34;&lt;&#34;]&&lt;&"},
    {"{% autoescape true %}{% set x %}<{{ '&' }}>{% endset %}{{ x }}"
     "{% filter upper %}<{{ '&' }}>{% endfilter %}{% endautoescape %}",
     "", "<&amp;><&AMP;>"},
    {"{% macro m(a) %}<{{ a }}>{% endmacro %}{% macro c() %}[{{ caller() }}]{% endmacro %}"
     "{% autoescape true %}{{ m('&') }}{% call c() %}&{% endcall %}{% endautoescape %}{{ m('&') }}",
     "", "<&>[&]<&>"},
    {"{% set x = true %}{% autoescape x %}{{ '<' }}{% endautoescape %}{% autoescape 0 %}{{ '<' }}"
     "{% endautoescape %}{% autoescape 'html' %}{{ '<' }}{% endautoescape %}",
     "", "<<&lt;"},
    {"{# a comment #}x{#- another -#} y", "", "xy"},
    {"{% block body %}in block{% endblock %}", "", "in block"},
};

// Defaults may use earlier parameters (b=a ~ '!' gives x!), and an omitted parameter with no
// default is undefined. A body that reads varargs and kwargs collects extra positional and keyword
// arguments there; otherwise extras are errors. At call time a macro resolves names in the scope
// it was defined in. A top-level x set after the definition is seen, a loop variable of the caller
// is not, and a macro defined in a loop body sees that iteration's i. A caller() body sees the
// locals of the macro that ran the call block, v in outer, and parameters shadow outer names.
constexpr RenderCase kMacros[] = {
    {"{% macro m(a, b='d') %}{{ a }}-{{ b }}{% endmacro %}{{ m(1) }} {{ m(1, 2) }} {{ m(b=3) }}",
     "", "1-d 1-2 -3"},
    {"{% macro m(a, b=a ~ '!') %}{{ b }}{% endmacro %}{{ m('x') }}", "", "x!"},
    {"{% macro m(a) %}{{ a }}{{ varargs }}{{ kwargs }}{% endmacro %}{{ m(1, 2, 3, k=4) }}", "",
     "1[2, 3]{\"k\": 4}"},
    {"{% macro m(a) %}{% endmacro %}{{ m(1, 2) }}", "",
     "error: too many arguments (in chat_template.jinja:1)"},
    {"{% macro m(a) %}{% endmacro %}{{ m(b=1) }}", "",
     "error: too many arguments: unknown keyword argument `b` (in chat_template.jinja:1)"},
    {"{% macro m() %}[{{ caller(2) }}]{% endmacro %}{% call(x) m() %}c{{ x }}{% endcall %}", "",
     "[c2]"},
    {"{% macro m(n) %}{% if n > 0 %}{{ n }}{{ m(n - 1) }}{% endif %}{% endmacro %}{{ m(3) }}", "",
     "321"},
    {"{% macro m() %}{{ x }}{% endmacro %}{% set x = 1 %}{{ m() }}", "", "1"},
    {"{% set x = 1 %}{% macro m() %}{{ x }}{% endmacro %}{% for x in [5] %}{{ m() }}{% endfor %}",
     "", "1"},
    {"{% for i in [1, 2] %}{% macro m() %}{{ i }}{% endmacro %}{{ m() }}{% endfor %}", "", "12"},
    {"{% macro outer() %}{% set v = 'o' %}{% call inner() %}{{ v }}{% endcall %}{% endmacro %}"
     "{% macro inner() %}<{{ caller() }}>{% endmacro %}{{ outer() }}",
     "", "<o>"},
    {"{% macro m(a, b) %}{{ a }}{{ b }}{% endmacro %}{{ m(*[1, 2]) }}{{ m(**{'b': 3, 'a': 4}) }}",
     "", "1243"},
    {"{% macro m() %}x{% endmacro %}{{ m }}", "", "<macro>"},
    // A macro's `name`, `arguments` and `caller` (whether the body calls `caller`).
    {"{% macro m(a, b=1) %}{{ caller() }}{% endmacro %}{% macro n() %}{% endmacro %}"
     "{{ m.name }} {{ m.arguments }} {{ m.caller }} {{ n.arguments }} {{ n.caller }} "
     "{{ m['name'] }} {{ m|attr('arguments')|length }} {{ m.other }}|",
     "", "m [\"a\", \"b\"] true [] false m 2 |"},
    // Closures past a handful of names, and a macro reading the top level live past its own
    // bindings.
    {"{% for a in [1] %}{% set b = 2 %}{% set c = 3 %}{% set d = 4 %}{% set e = 5 %}{% set f = 6 %}"
     "{% set g = 7 %}{% set h = 8 %}{% set i = 9 %}{% set a = 0 %}"
     "{% macro m() %}{{ a }}{{ b }}{{ i }}{{ top }}{% endmacro %}{{ m() }}{% endfor %}"
     "{% set top = 't' %}",
     "", "029"},
    {"{% set top = 't' %}{% macro m(top) %}{{ top }}{{ other }}{% endmacro %}{% set other = 'o' %}"
     "{{ m('p') }}{{ top }}",
     "", "pot"},
};

constexpr RenderCase kTemplates[] = {
    {"{% include 'other.jinja' %}", "",
     "error: template not found: tried to include non-existing template \"other.jinja\" (in "
     "chat_template.jinja:1)"},
    {"a{% include 'other.jinja' ignore missing %}b", "", "ab"},
    {"{% extends 'chat_template.jinja' %}", "",
     "error: invalid operation: recursion limit exceeded (in chat_template.jinja:1)"},
    {"{% extends 'base.jinja' %}", "",
     "error: template not found: template \"base.jinja\" does not exist (in "
     "chat_template.jinja:1)"},
    {"{% from 'm.jinja' import a as b, c %}", "",
     "error: template not found: tried to import non-existing template \"m.jinja\" (in "
     "chat_template.jinja:1)"},
    {"{% import 'chat_template.jinja' as m %}", "",
     "error: invalid operation: recursion limit exceeded (in chat_template.jinja:1)"},
    {"x{% include 'chat_template.jinja' %}", "",
     "error: invalid operation: recursion limit exceeded (in chat_template.jinja:1)"},
};

constexpr RenderCase kSyntaxErrors[] = {
    {"{% if 1 if 2 else 3 %}a{% endif %}", "",
     "error: syntax error: unexpected `if`, expected end of block (in chat_template.jinja:1)"},
    {"{% if 0 %}{% elif 1 if 2 else 3 %}a{% endif %}", "",
     "error: syntax error: unexpected `if`, expected end of block (in chat_template.jinja:1)"},
    // A word after a test's name is its argument, `if` too.
    {"{{ x is defined if 2 }}", "",
     "error: syntax error: unexpected number, expected end of variable block (in "
     "chat_template.jinja:1)"},
    {"{% if x %}", "",
     "error: syntax error: unexpected end of input, expected `endif` (in chat_template.jinja:1)"},
    {"a\n{{ 1 +", "",
     "error: syntax error: unexpected end of input, expected end of variable block (in "
     "chat_template.jinja:2)"},
    {"\n{% break %}", "",
     "error: syntax error: 'break' must be placed inside a loop (in chat_template.jinja:2)"},
    {"{% frobnicate %}", "",
     "error: syntax error: unknown statement frobnicate (in chat_template.jinja:1)"},
    {"{{ 'abc }}", "", "error: syntax error: unexpected end of string (in chat_template.jinja:1)"},
    {"{# open", "", "error: syntax error: unexpected end of comment (in chat_template.jinja:1)"},
    {"{{ 1 ) }}", "",
     "error: syntax error: unexpected `)`, expected end of variable block (in "
     "chat_template.jinja:1)"},
    // Typos, each reported at its line: the first error in the text's order wins, the parser's at
    // a stray bracket before the lexer's at an unclosed tag, string or comment after it.
    {"a\n{{ foo(1, }}\nb\nc\n", "",
     "error: syntax error: unexpected `}`, expected expression (in chat_template.jinja:2)"},
    {"{% for m in messages %}\n{{ m['role' }}\n{% endfor %}\n", R"({"messages": [{}]})",
     "error: syntax error: unexpected `}`, expected `]` (in chat_template.jinja:2)"},
    {"a\n{{ x }\nb\nc\n", "",
     "error: syntax error: unexpected `}`, expected end of variable block (in "
     "chat_template.jinja:2)"},
    {"a\n{% if x }\nb\n{% endif %}\nc\n", "",
     "error: syntax error: unexpected `}`, expected end of block (in chat_template.jinja:2)"},
    {"a\n{{ x }\n{{ 'abc }}", "",
     "error: syntax error: unexpected `}`, expected end of variable block (in "
     "chat_template.jinja:2)"},
    {"a\n{{ x }\n{# open", "",
     "error: syntax error: unexpected `}`, expected end of variable block (in "
     "chat_template.jinja:2)"},
    {"a\n{{ x\n{# c", "",
     "error: syntax error: unexpected `{`, expected end of variable block (in "
     "chat_template.jinja:3)"},
    {"a\n{{ (1 }}\nb", "",
     "error: syntax error: unexpected `}`, expected `)` (in chat_template.jinja:2)"},
    {"a\n{{ foo(1 }}\nb", "",
     "error: syntax error: unexpected `}`, expected `,` (in chat_template.jinja:2)"},
    {"a\n{{ [1, 2 }}\nb", "",
     "error: syntax error: unexpected `}`, expected `,` (in chat_template.jinja:2)"},
    {"{{ x[1 ) }}", "",
     "error: syntax error: unexpected `)`, expected `]` (in chat_template.jinja:1)"},
    {"{{ x[1:2 }}", "",
     "error: syntax error: unexpected `}`, expected `]` (in chat_template.jinja:1)"},
    {"a\n{{ x $ }}", "", "error: syntax error: unexpected character (in chat_template.jinja:2)"},
    {"a\n{{ 'abc\nd }}", "",
     "error: syntax error: unexpected end of string (in chat_template.jinja:3)"},
    {"{{ x }}\n{# open", "",
     "error: syntax error: unexpected end of comment (in chat_template.jinja:2)"},
    {"{{ x | }}", "",
     "error: syntax error: unexpected end of variable block, expected identifier (in "
     "chat_template.jinja:1)"},
    {"{{ x. }}", "",
     "error: syntax error: unexpected end of variable block, expected identifier (in "
     "chat_template.jinja:1)"},
    {"a\n{% endfor %}", "",
     "error: syntax error: unknown statement endfor (in chat_template.jinja:2)"},
    {"a\n{% call x\n\n", "",
     "error: syntax error: expected call expression (in chat_template.jinja:2)"},
    // A dotted filter or test name is one name, which names none; like any unknown filter it
    // fails when it runs.
    {"{{ xs|first.name }}", "",
     "error: unknown filter: filter first.name is unknown (in chat_template.jinja:1)"},
    {"{{ xs|first . name(1) }}", "",
     "error: unknown filter: filter first.name is unknown (in chat_template.jinja:1)"},
    {"{% filter upper.x %}a{% endfilter %}", "",
     "error: unknown filter: filter upper.x is unknown (in chat_template.jinja:1)"},
    {"{{ x is odd.y }}", "",
     "error: unknown test: test odd.y is unknown (in chat_template.jinja:1)"},
    {"{{ x is not odd.y 1 }}", "",
     "error: unknown test: test odd.y is unknown (in chat_template.jinja:1)"},
    {"{% if false %}{{ x|first.name }}{{ x is odd.y }}{% endif %}", "", ""},
    {"{{ x|first.1 }}", "",
     "error: syntax error: unexpected number, expected identifier (in chat_template.jinja:1)"},
    // In a loop's filter `recursive` after a test's name is the test's argument.
    {"{% for x in [1, 2] if x is odd recursive %}{{ x }}{% endfor %}", "",
     "error: too many arguments (in chat_template.jinja:1)"},
    {"{% for x in [1, 2]\n  if x is odd\n  recursive %}{{ x }}{% endfor %}", "",
     "error: too many arguments (in chat_template.jinja:3)"},
    {"{% for x in [] if x is odd recursive %}{{ x }}{% endfor %}", "", ""},
};

// In the x, y, z row the same kinds of value print differently by depth: a<b>& prints raw on its
// own, while inside y the string s is quoted and null prints as none.
TEST(JinjaEngine, Printing) {
  expect_cases(kPrinting);
}
// Worked row: in a  {{- 1 -}}  b each minus removes the two spaces on its side, leaving a1b;
// without the minuses those spaces would stay in the output.
TEST(JinjaEngine, Whitespace) {
  expect_cases(kWhitespace);
}
// Worked key row: the mapping literal has 14 entries but length 11. The later 'a': 9 replaces 'a':
// 1, and 1, 1.0 and true fold into one key whose last value 't' wins; d[[1, 2]] finds the tuple
// key too. Worked inline if: 1 if 2 if 0 else 4 reads as (1 if 2) if 0 else 4, and 0 is false, so
// the result is 4.
TEST(JinjaEngine, Expressions) {
  expect_cases(kExpressions);
}
// Worked loop row over [1, 2]: the first pass prints index 1, revindex 2, revindex0 1, first true,
// length 2, an empty previtem and nextitem 2, giving 121true22;.
TEST(JinjaEngine, Statements) {
  expect_cases(kStatements);
}
// Worked row: m(b=3) leaves a undefined, which prints as nothing, so that call gives -3, while
// m(1) falls back to b='d' and gives 1-d.
TEST(JinjaEngine, Macros) {
  expect_cases(kMacros);
}
TEST(JinjaEngine, OtherTemplates) {
  expect_cases(kTemplates);
}
// In {{ x|first.1 }} only a name may follow the dot, so the number is a syntax error, unlike
// first.name, which parses and fails only when it runs.
TEST(JinjaEngine, SyntaxErrors) {
  expect_cases(kSyntaxErrors);
}

}  // namespace
}  // namespace vt::jinja::testing
