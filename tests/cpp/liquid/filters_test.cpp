// The standard filters.
#include <chrono>
#include <string>

#include "render_cases.h"

namespace vt::liquid::testing {
namespace {

// Each case renders a template against a JSON context and compares the whole output. Numbers go
// through text filters as text, so `1 | append: 2` gives "12". An empty needle makes `replace` put
// the replacement before every character and at the end, turning "ab" into ".a.b.", while `remove:
// ''` changes nothing. `escape_once` leaves named and decimal entities alone but escapes the
// ampersand of the hex form "&#x27;". `strip_html` drops the content of script, style and comment
// elements, yet a lone "<" with no closing ">" stays as it is.
TEST(Filters, Text) {
  // `split` keeps inner empty pieces but drops trailing ones, so "a,b,,c,," joins as "a|b||c". It
  // drops every empty piece when splitting on a space, and on an empty separator it splits per
  // character, keeping the two-byte é whole. `truncate` counts the ellipsis inside its length: at
  // 20 with "..." it keeps 17 characters, "Ground control to"; at 25 with ", and so on" (11
  // characters) it keeps 14; at 1 with "..." it keeps none. `truncate`, `size` and `slice` count
  // characters, not bytes, so "héllo" has size 5.
  const Case cases[] = {
      {"{{ 'Hello' | append: ' world' }} {{ 'b' | prepend: 'a' }} {{ 1 | append: 2 }}", "{}",
       "Hello world ab 12"},
      {"{{ 'hELLO wORLD' | capitalize }} {{ 'ABC' | downcase }} {{ 'abc' | upcase }}", "{}",
       "Hello world abc ABC"},
      {"[{{ '  a b  ' | strip }}][{{ '  a ' | lstrip }}][{{ ' a  ' | rstrip }}]", "{}",
       "[a b][a ][ a]"},
      {"{{ 'a-b-a' | replace: 'a', 'x' }} {{ 'a-b-a' | replace_first: 'a', 'x' }} "
       "{{ 'a-b-a' | replace_last: 'a', 'x' }} {{ 'ab' | replace: '', '.' }}",
       "{}", "x-b-x x-b-a a-b-x .a.b."},
      {"{{ 'a-b-a' | remove: 'a' }} {{ 'a-b-a' | remove_first: 'a' }} "
       "{{ 'a-b-a' | remove_last: 'a' }} {{ 'ab' | remove: '' }}",
       "{}", "-b- -b-a a-b- ab"},
      {"{{ s | newline_to_br }}|{{ s | strip_newlines }}", R"({"s": "a\nb\r\nc"})",
       "a<br />\nb<br />\nc|abc"},
      {"{{ s | escape }}", R"({"s": "<a href=\"x\">It's</a> & more"})",
       "&lt;a href=&quot;x&quot;&gt;It&#39;s&lt;/a&gt; &amp; more"},
      {"{{ '&lt; &amp; & &#39; &#x27; <' | escape_once }}", "{}",
       "&lt; &amp; &amp; &#39; &amp;#x27; &lt;"},
      {"{{ s | strip_html }}",
       R"({"s": "<p>Hi <b>there</b></p><script>var x;</script><!-- c --><style>p{}</style>!"})",
       "Hi there!"},
      {"{{ '1 < 2' | strip_html }}", "{}", "1 < 2"},
      {"{{ 'a,b,,c,,' | split: ',' | join: '|' }}", "{}", "a|b||c"},
      {"{{ '  a  b c ' | split: ' ' | join: '|' }}", "{}", "a|b|c"},
      {"{{ 'h\u00e9y' | split: '' | join: '|' }}", "{}", "h|\u00e9|y"},
      {"{{ '' | split: ',' | size }}", "{}", "0"},
      {"{{ 'Ground control to Major Tom.' | truncate: 20 }}", "{}", "Ground control to..."},
      {"{{ 'Ground control to Major Tom.' | truncate: 25, ', and so on' }}", "{}",
       "Ground control, and so on"},
      {"{{ 'Ground control' | truncate: 20 }} {{ 'abc' | truncate: 2, '' }} {{ 'abc' | truncate: 1 "
       "}}",
       "{}", "Ground control ab ..."},
      {"{{ 'h\u00e9llo w\u00f6rld' | truncate: 4, '' }}", "{}", "h\u00e9ll"},
      {"{{ 'Ground control to Major Tom.' | truncatewords: 3 }}", "{}", "Ground control to..."},
      {"{{ 'Ground control to Major Tom.' | truncatewords: 3, '--' }}", "{}",
       "Ground control to--"},
      {"{{ 'one  two' | truncatewords: 2 }}|{{ 'one two three' | truncatewords: 0 }}", "{}",
       "one  two|one..."},
      {"{{ 'a b&c/d?e=\u00e9~' | url_encode }}", "{}", "a+b%26c%2Fd%3Fe%3D%C3%A9~"},
      {"{{ 'a+b%26c%2fd%C3%A9%zz' | url_decode }}", "{}", "a b&c/d\u00e9%zz"},
      {"{{ '%FF' | url_decode }}", "{}",
       "liquid: Decoded text is not valid UTF-8\nfrom: {{ '%FF' | url_decode }}\n  with:\n"
       "    text=%FF\n    filter=url_decode\n"},
      {"{{ 'h\u00e9llo' | size }} {{ xs | size }} {{ o | size }} {{ 5 | size }}",
       R"({"xs": [1, 2], "o": {"a": 1}})", "5 2 1 0"},
      {"{{ 'h\u00e9llo' | slice: 1 }} {{ 'hello' | slice: 1, 3 }} {{ 'hello' | slice: -3, 2 }} "
       "[{{ 'hello' | slice: 9 }}]",
       "{}", "\u00e9 ell ll []"},
      {"{{ xs | slice: 1, 2 | join: ',' }} {{ xs | slice: -1 | join: ',' }}",
       R"({"xs": [1, 2, 3]})", "2,3 3"},
      {"{{ 'x' | slice: 'a' }}", "{}",
       "liquid: Invalid integer\nfrom: {{ 'x' | slice: 'a' }}\n  with:\n    value=a\n"
       "    filter=slice\n"},
  };
  // A failing filter replaces the whole output with the error display: the message, a from line
  // quoting the tag, and with lines naming the value and the filter, as url_decode does when '%FF'
  // decodes to bytes that are not UTF-8. `truncatewords: 0` still keeps one word, and a text
  // within its word limit keeps its own spacing.
  expect_cases(cases);
}

// `join` flattens nested arrays, so [1, [2, [3]]] with '-' gives "1-2-3"; it treats a lone text as
// a one-item list and joins nil to nothing. `first` and `last` give nothing on empty lists and on
// texts. `map` reads a key from each item. On a text it yields the key only when the text contains
// it, so '15' mapped by 5 gives "5", which plus 1 turns into 6. Items without the key give an
// empty piece.
TEST(Filters, Lists) {
  // `uniq` compares type and value, so 1, "1" and 1.0 stay apart while the two [1] arrays merge,
  // giving "1,1,2,1.0". `sort` puts numbers before texts, with nil and items missing the sort key
  // last. `sort_natural` ignores case and puts a prefix before its extensions ("a" before "AB").
  // Items equal but for case keep their input order, so "b" comes before "B". `sum` reads numeric
  // texts and skips missing keys: 1 + 2 + "3" is 6, and 2 + 3 is 5.
  const Case cases[] = {
      {"{{ xs | join }} {{ xs | join: ', ' }} {{ nested | join: '-' }}",
       R"({"xs": [1, "a"], "nested": [1, [2, [3]]]})", "1 a 1, a 1-2-3"},
      {"{{ xs | first }} {{ xs | last }} [{{ e | first }}] [{{ 'abc' | first }}]",
       R"({"xs": [1, 2, 3], "e": []})", "1 3 [] []"},
      // An object's first item is its first [key, value] pair; it has no last.
      {"{{ o | first }} {{ o | first | first }} {{ o | first | size }} [{{ o | last }}] "
       "[{{ e | first }}]",
       R"({"o": {"x": 2, "y": "b"}, "e": {}})", "x2 x 2 [] []"},
      {"{{ xs | reverse | join: ',' }}", R"({"xs": [1, 2, 3]})", "3,2,1"},
      {"{{ xs | concat: ys | size }}", R"({"xs": [[1]], "ys": [2, [3]]})", "3"},
      {"{{ xs | concat: 1 }}", R"({"xs": [1]})",
       "liquid: concat filter requires an array argument\nfrom: {{ xs | concat: 1 }}\n  with:\n"
       "    filter=concat\n"},
      {"{{ ms | map: 'role' | join: ',' }}", R"({"ms": [{"role": "a"}, {"role": "b"}, {}]})",
       "a,b,"},
      // A text gives the key when it holds it.
      {"{{ 'x y' | map: 'x' }} [{{ 'x y' | map: 'z' }}] [{{ '' | map: 'x' }}] "
       "{{ '' | map: 'x' | size }} {{ '15' | map: 5 | first | plus: 1 }}",
       "{}", "x [] [] 1 6"},
      {"{{ xs | map: 'x' | join: ',' }}", R"({"xs": ["x y", "z", {"x": 1}]})", "x,,1"},
      {"{{ xs | compact | join: ',' }} {{ ms | compact: 'k' | size }}",
       R"({"xs": [1, null, 2], "ms": [{"k": 1}, {"k": null}, {}]})", "1,2 1"},
      {"{{ ms | where: 'on' | map: 'n' | join: ',' }} {{ ms | where: 'n', 2 | map: 'n' | join }}",
       R"({"ms": [{"n": 1, "on": true}, {"n": 2, "on": false}, {"n": 3, "on": 1}]})", "1,3 2"},
      {"{{ xs | uniq | join: ',' }} {{ ms | uniq: 'k' | size }}",
       R"({"xs": [1, "1", 1, 2, 1.0, [1], [1]], "ms": [{"k": 1}, {"k": 1}, {"k": 2}]})",
       "1,1,2,1.0 2"},
      {"{{ xs | sort | join: ',' }}", R"({"xs": [3, 1.5, null, 2, "b", "a"]})", "1.5,2,3,a,b,"},
      {"{{ xs | sort_natural | join: ',' }}", R"({"xs": ["b", "A", "c", "a"]})", "A,a,b,c"},
      // A prefix first; bytes past ASCII after every letter.
      {"{{ xs | sort_natural | join: ',' }}", R"({"xs": ["é", "AB", "Z", "a", "b"]})",
       "a,AB,b,Z,é"},
      {"{{ ms | sort: 'n' | map: 'n' | join: ',' }}",
       R"({"ms": [{"n": 2}, {"n": 1}, {}, {"n": 3}]})", "1,2,3,"},
      {"{{ ms | sort_natural: 's' | map: 's' | join: ',' }}",
       R"({"ms": [{"s": "b"}, {"s": "B"}, {"s": "a"}]})", "a,b,B"},
      {"{{ xs | sum }} {{ ys | sum }} {{ ms | sum: 'n' }}",
       R"({"xs": [1, 2, "3"], "ys": [1, 0.5], "ms": [{"n": 2}, {"n": 3}, {}]})", "6 1.5 5"},
      {"{{ (1..4) | join: ',' }} {{ (1..3) | sum }}", "{}", "1,2,3,4 6"},
      {"{{ 'a' | join: ',' }} [{{ nil | join: ',' }}]", "{}", "a []"},
  };
  expect_cases(cases);
}

// `default` replaces nil, false, an empty text, an empty array and an empty object, but not 0 or a
// text holding only a space. `allow_false: true` keeps false yet still replaces nil, and with no
// argument the replacement writes nothing.
TEST(Filters, Default) {
  const Case cases[] = {
      {"{{ v | default: 'd' }}", R"({"v": null})", "d"},
      {"{{ v | default: 'd' }}", R"({"v": false})", "d"},
      {"{{ v | default: 'd' }}", R"({"v": ""})", "d"},
      {"{{ v | default: 'd' }}", R"({"v": []})", "d"},
      {"{{ v | default: 'd' }}", R"({"v": {}})", "d"},
      {"{{ v | default: 'd' }}", R"({"v": 0})", "0"},
      {"{{ v | default: 'd' }}", R"({"v": " "})", " "},
      {"{{ v | default: 'd', allow_false: true }}", R"({"v": false})", "false"},
      {"{{ v | default: 'd', allow_false: true }}", R"({"v": null})", "d"},
      {"[{{ v | default }}]", R"({"v": null})", "[]"},
  };
  expect_cases(cases);
}

// Integer division floors toward negative infinity, so -7 divided by 2 and 7 divided by -2 both
// give -4. `modulo` takes the divisor's sign: -7 mod 3 is 2, and 7 mod -3 is -2. `round` sends
// halves away from zero, and a negative digit count rounds left of the point, so 1250 becomes
// 1300. Texts that are not numbers count as 0, and so does nil. Results past the 64-bit range
// become doubles, as the largest 64-bit integer plus 1 shows.
TEST(Filters, Math) {
  const Case cases[] = {
      {"{{ 4 | plus: 2 }} {{ 4 | minus: 6 }} {{ 3 | times: 2 }} {{ 1.5 | plus: 1 }}", "{}",
       "6 -2 6 2.5"},
      {"{{ '3' | plus: '4' }} {{ '3.5' | plus: 1 }} {{ 'x' | plus: 1 }} {{ nil | plus: 1 }}", "{}",
       "7 4.5 1 1"},
      {"{{ 10 | divided_by: 4 }} {{ 10.0 | divided_by: 4 }} {{ -7 | divided_by: 2 }} "
       "{{ 7 | divided_by: -2 }}",
       "{}", "2 2.5 -4 -4"},
      {"{{ 7 | modulo: 3 }} {{ -7 | modulo: 3 }} {{ 7 | modulo: -3 }} {{ 5.5 | modulo: 2 }}", "{}",
       "1 2 -2 1.5"},
      {"{{ -3 | abs }} {{ -2.5 | abs }} {{ '-4' | abs }}", "{}", "3 2.5 4"},
      {"{{ 1.2 | ceil }} {{ -1.2 | ceil }} {{ 1.8 | floor }} {{ -1.2 | floor }} {{ 3 | ceil }}",
       "{}", "2 -1 1 -2 3"},
      {"{{ 2.5 | round }} {{ -2.5 | round }} {{ 3.14159 | round: 2 }} {{ 1234 | round: -2 }} "
       "{{ 1250 | round: -2 }} {{ 7 | round: 2 }}",
       "{}", "3 -3 3.14 1200 1300 7"},
      // Digit counts far outside any double's precision, and a rounding past the integer range.
      {"{{ 2 | round: 88888888888888888888888888888 }} {{ 2.5 | round: "
       "-88888888888888888888888888888 }} "
       "{{ 9223372036854775807 | round: -1 }}",
       "{}", "2 0 9.223372036854776e18"},
      {"{{ 4 | at_least: 5 }} {{ 4 | at_least: 3 }} {{ 4 | at_most: 3 }} {{ 4 | at_most: 5.5 }}",
       "{}", "5 4 3 4"},
      // Integers past 2^53 compare exactly.
      {"{{ 9007199254740992 | at_least: 9007199254740993 }} "
       "{{ 9007199254740993 | at_most: 9007199254740992 }}",
       "{}", "9007199254740993 9007199254740992"},
      {"{{ 9223372036854775807 | plus: 1 }}", "{}", "9.223372036854776e18"},
      {"{{ -9223372036854775807 | minus: 2 | abs }}", "{}", "9.223372036854776e18"},
      {"{{ 1.0 | divided_by: 0.0 }}", "{}",
       "liquid: Division by zero\nfrom: {{ 1.0 | divided_by: 0.0 }}\n  with:\n"
       "    filter=divided_by\n"},
  };
  expect_cases(cases);
}

// Integers are seconds since the epoch, and 0 gives 1970-01-01 00:00:00. A text with an offset
// keeps that offset for %z and %Z. `%-d` drops padding and `%^a` upcases. 2021-01-03 is a Sunday,
// so it falls in week 01 of %U, week 00 of %W, and ISO week 53 of 2020. A text that is no valid
// date, such as February 30 or March 32, gives the input back unchanged, and so does an empty
// format.
TEST(Filters, Date) {
  const Case cases[] = {
      {"{{ 0 | date: '%Y-%m-%d %H:%M:%S' }}", "{}", "1970-01-01 00:00:00"},
      {"{{ t | date: '%a %A %b %B %d %e %j %y %C %u %w' }}", R"({"t": 1709251200})",
       "Fri Friday Mar March 01  1 061 24 20 5 5"},
      {"{{ '2024-03-09T14:05:09Z' | date: '%I:%M %p %l %k %-d/%-m %^a %s' }}", "{}",
       "02:05 PM  2 14 9/3 SAT 1709993109"},
      {"{{ '2024-03-09 14:05:09+02:00' | date: '%H %z %:z %Z %F %T %D %R %r %%' }}", "{}",
       "14 +0200 +02:00 +02:00 2024-03-09 14:05:09 03/09/24 14:05 02:05:09 PM %"},
      {"{{ '2024-03-09' | date: '%c' }}", "{}", "Sat Mar  9 00:00:00 2024"},
      {"{{ '2021-01-03' | date: '%U %W %V %G' }}", "{}", "01 00 53 2020"},
      {"{{ '1709251200' | date: '%Y' }} {{ 1709251200.5 | date: '%S %L' }}", "{}", "2024 00 500"},
      {"{{ 'not a date' | date: '%Y' }} {{ '2024-02-30' | date: '%Y' }} {{ 5 | date: '' }}", "{}",
       "not a date 2024-02-30 5"},
      {"{{ -86400 | date: '%Y-%m-%d' }}", "{}", "1969-12-31"},
      {"{{ 'March 14, 2016' | date: '%b %d, %y' }}", "{}", "Mar 14, 16"},
      {"{{ 'Mon, 14 Mar 2016 22:30 UTC' | date: '%F %R %Z' }}", "{}", "2016-03-14 22:30 UTC"},
      {"{{ 'March 1st 2016 10:05:02 pm +0130' | date: '%F %T %z' }}", "{}",
       "2016-03-01 22:05:02 +0130"},
      {"{{ 'March 32, 2016' | date: '%Y' }} {{ 'Smarch 1, 2016' | date: '%Y' }}", "{}",
       "March 32, 2016 Smarch 1, 2016"},
      // An hour of more than two digits is unreadable, however many (2^32 + 5 here).
      {"{{ 'March 14, 2016 9:30' | date: '%H:%M' }} {{ 'March 14, 2016 4294967301:30' | date: "
       "'%H:%M' }}",
       "{}", "09:30 March 14, 2016 4294967301:30"},
  };
  expect_cases(cases);
}

// Long needles go through a different search than short ones; both must agree with the plain one.
TEST(Filters, LongNeedles) {
  // The text opens with "abcabcabc", which matches the needle's first eight characters and then
  // fails. The needle's second half equals its first, so hits can overlap. A left-to-right search
  // without overlap finds the needle at 3, 21 and 40, while the last match starts at 49, inside
  // the one at 40.
  const std::string needle = "abcabcabdabcabcabd";
  const std::string text = "abcabcabcabdabcabcabdabcabcabdabcabcabdX" + needle + "abcabcabd";
  const std::string context = R"({"t": ")" + text + R"(", "n": ")" + needle + R"("})";
  std::string replaced;
  // Builds the expected `replace` output by hand with std::string::find from left to right, which
  // gives "abc##X#abcabcabd".
  for (std::size_t pos = 0;;) {
    const std::size_t hit = text.find(needle, pos);
    // On the last pass hit is npos, so hit - pos is huge. substr clamps it to the end of the text,
    // which appends the tail before the loop stops.
    replaced += text.substr(pos, hit - pos);
    if (hit == std::string::npos) {
      break;
    }
    replaced += "#";
    pos = hit + needle.size();
  }
  // rfind takes the overlapping match at 49, so remove_last must drop that one, not the match at
  // 40.
  const std::size_t last = text.rfind(needle);
  const std::size_t first = text.find(needle);
  const std::string without_last = text.substr(0, last) + text.substr(last + needle.size());
  const std::string without_first = text.substr(0, first) + text.substr(first + needle.size());
  // The three hits that do not overlap split the text into "abc", "", "X" and "abcabcabd", hence a
  // size of 4.
  const Case cases[] = {
      {"{{ t | replace: n, '#' }}", context, replaced},
      {"{{ t | remove_last: n }}", context, without_last},
      {"{{ t | remove_first: n }}", context, without_first},
      {"{{ t | split: n | size }}", context, "4"},
      {"{% if t contains n %}yes{% endif %}{% if n contains t %}no{% endif %}", context, "yes"},
  };
  expect_cases(cases);
}

// Reads the UTC year before and after rendering, so the test holds even when a new year begins
// during the render; 'now' and 'today' must both give the same one of those years.
TEST(Filters, DateReadsTheClockForNowAndToday) {
  const int year_before =
      static_cast<int>(std::chrono::year_month_day(
                           std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()))
                           .year());
  const std::string now = render_text("{{ 'now' | date: '%Y' }} {{ 'today' | date: '%Y' }}");
  const int year_after =
      static_cast<int>(std::chrono::year_month_day(
                           std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()))
                           .year());
  EXPECT_TRUE(now == std::to_string(year_before) + " " + std::to_string(year_before) ||
              now == std::to_string(year_after) + " " + std::to_string(year_after))
      << now;
}

}  // namespace
}  // namespace vt::liquid::testing
