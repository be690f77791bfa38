/*
 * Tests ZarnParser with nested XML switched on, where a call's arguments are built from
 * `<zarn:value>` elements typed raw, json, dict or list, which may nest. Most checks go through
 * expect_same_for_every_cut, so the aggregated calls must be the same however the text is split
 * across parse calls. A raw-style run gives each call one JSON arguments string, and a
 * processed-style run gives one JSON value per top-level parameter. find_leaf_value_close, which
 * looks for a leaf's closing tag or a cut-off start of one at the end of the text, is tested
 * directly, including which white space it accepts inside the tag.
 */
#include "parsing/zarn_nested_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "parsing/tool_call_test_support.h"
#include "parsing/zarn_parser.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vt::parsing {
namespace {

using testing::call;
using testing::calls;
using testing::expect_same_for_every_cut;
using testing::feed;

// Tool actions and nested XML are always on; processed chooses per-parameter output. Entity
// decoding defaults to off here, unlike the flat parser's tests.
ToolCallSwitches switches(bool processed, bool decode = false) {
  ToolCallSwitches s;
  s.stream_tool_actions = true;
  s.stream_processed_params = processed;
  s.zarn_decode_xml_text = decode;
  s.zarn_nested_xml = true;
  return s;
}

// Unicode white space (a no-break space, an ideographic space) before tags is not emitted.
constexpr std::string_view kNestedCall =
    "\n<zarn:tool_call id=\"0\" name=\"t\">\n"
    "  <zarn:value name=\"a\" type=\"raw\">x \" </zarn:value>\u00a0\n"
    "  <zarn:value name=\"b\" type=\"dict\">\u3000<zarn:value name=\"c\" type=\"json\">1"
    "</zarn:value></zarn:value>\n"
    "  <zarn:value name=\"d\" type=\"list\"><zarn:value type=\"json\">1</zarn:value>"
    "<zarn:value type=\"raw\">y</zarn:value><zarn:value type=\"json\"></zarn:value>"
    "<zarn:value type=\"raw\"></zarn:value></zarn:value>\n"
    "  <zarn:value name=\"&amp;\" type=\"dict\"></zarn:value>\n"
    "</zarn:tool_call>\n"
    "<zarn:tool_call id=\"1\" name=\"u\"></zarn:tool_call>";

// In kNestedCall a raw value stays a string (trailing blank and quote kept), an empty json value
// becomes null, an empty raw value becomes "", and an empty dict becomes {}. The `&amp;` in a name
// attribute is decoded even with decoding off. A call with no values still gives "{}", and white
// space between tags, non-ASCII kinds included, is never emitted.
TEST(ZarnNestedParser, RawStyleRebuildsTheArgumentsAtEveryCut) {
  const auto expected = calls({
      call(0, "0", "t", R"({"a": "x \" ", "b": {"c": 1}, "d": [1, "y", null, ""], "&": {}})"),
      call(1, "1", "u", "{}"),
  });
  expect_same_for_every_cut<ZarnParser>(kNestedCall, switches(false), expected);
}

// Here arguments stay empty and each top-level value carries its JSON text; c appears only inside
// b, and the call with no values gets no parameters.
TEST(ZarnNestedParser, ProcessedStyleCarriesEachTopLevelValueAtEveryCut) {
  const auto expected = calls({
      call(
          0, "0", "t", "",
          {{"a", R"("x \" ")"}, {"b", R"({"c": 1})"}, {"d", R"([1, "y", null, ""])"}, {"&", "{}"}}),
      call(1, "1", "u", ""),
  });
  expect_same_for_every_cut<ZarnParser>(kNestedCall, switches(true), expected);
}

// Entities in element text follow zarn_decode_xml_text: with it on, `&lt;&amp;` becomes `<&`, and
// with it off the text is kept as written.
TEST(ZarnNestedParser, EntitiesFollowTheDecodingSwitch) {
  const std::string text =
      "<zarn:tool_call name=\"t\"><zarn:value name=\"k\">&lt;&amp;</zarn:value></zarn:tool_call>";
  EXPECT_EQ(testing::feed_aggregated<ZarnParser>({text}, switches(false, true)),
            calls({call(0, "", "t", R"({"k": "<&"})")}));
  EXPECT_EQ(testing::feed_aggregated<ZarnParser>({text}, switches(false, false)),
            calls({call(0, "", "t", R"({"k": "&lt;&amp;"})")}));
}

// Full means a whole closing tag, Partial means the text ends in a start that could still grow
// into one, and start is where its '<' lies. In "a < b" the '<' is followed by text that cannot
// continue the tag, so there is no match. A zero-width space is not white space, so it ends the
// match.
TEST(ZarnNestedParser, FindLeafValueClose) {
  using Kind = SpecialTokenMatch::Kind;
  struct Case {
    std::string_view text;
    Kind kind;
    std::size_t start;
  };
  const Case cases[] = {
      {"ab</zarn:value>", Kind::Full, 2},
      {"ab</ zarn:value >", Kind::Full, 2},
      {"ab<", Kind::Partial, 2},
      {"ab</", Kind::Partial, 2},
      {"ab</ zar", Kind::Partial, 2},
      {"ab</zarn:value ", Kind::Partial, 2},
      {"a < b", Kind::NoMatch, 0},
      {"ab</zarn:x", Kind::NoMatch, 0},
      {"ab", Kind::NoMatch, 0},
      // Every white space the pattern takes keeps a tail partial, and nothing else does.
      {"ab</\v", Kind::Partial, 2},
      {"ab</\u0085zarn:val", Kind::Partial, 2},
      {"ab</zarn:value\u3000", Kind::Partial, 2},
      {"ab</\u2028\v zarn:value\v", Kind::Partial, 2},
      {"ab</\u200bzarn", Kind::NoMatch, 0},
      {"ab</zarn:value\u200b", Kind::NoMatch, 0},
  };
  for (const Case& c : cases) {
    const SpecialTokenMatch match = find_leaf_value_close(c.text);
    EXPECT_EQ(match.kind, c.kind) << c.text;
    if (c.kind != Kind::NoMatch) {
      EXPECT_EQ(match.start, c.start) << c.text;
    }
  }
}

// The closing tag comes in four pieces; each held tail must stay out of the value until the tag
// completes, while the earlier "a < b" is plain text. Joining the arguments deltas gives the whole
// object.
TEST(ZarnNestedParser, APartialClosingTagIsNeverBodyText) {
  ZarnParser parser;
  const auto outputs = feed(parser,
                            {"<zarn:tool_call name=\"t\"><zarn:value name=\"s\">a < b", "<", "/",
                             " zarn:va", "lue></zarn:tool_call>"},
                            switches(false));
  std::string arguments;
  for (const FilterOutput& output : outputs)
    arguments += output.tool_call->arguments;
  EXPECT_EQ(arguments, R"({"s": "a < b"})");
}

// All 50000 leaves arrive in one parse call, which must consume the entire text. The expected
// length is 7 for the prefix, plus 3 per item ("1, "), minus 2 for the last comma and blank, plus
// 2 for "]}": 150007.
TEST(ZarnNestedParser, ManyValuesInOneTextRunAsALoop) {
  std::string text = "<zarn:tool_call name=\"t\"><zarn:value name=\"l\" type=\"list\">";
  constexpr int kItems = 50000;
  for (int i = 0; i < kItems; ++i)
    text += "<zarn:value type=\"json\">1</zarn:value>";
  text += "</zarn:value></zarn:tool_call>";
  ZarnParser parser;
  const ParseStep step = parser.parse(text, switches(false));
  EXPECT_EQ(step.consumed, text.size());
  std::string arguments;
  for (const FilterOutput& output : step.outputs)
    arguments += output.tool_call->arguments;
  EXPECT_EQ(arguments.size(), std::string(R"({"l": [)").size() + kItems * 3 - 2 + 2);
}

// Non-ASCII white space is accepted everywhere a tag accepts white space: after the element name,
// between attributes, and after "</" or before ">".
TEST(ZarnNestedParser, TagsAllowUnicodeWhiteSpaceWhereTheyAllowAny) {
  const std::string text =
      "<zarn:tool_call\u2003name=\"t\">"
      "<\u00a0zarn:value\u00a0name=\"a\"\u2028type=\"json\">1</\u3000zarn:value\u205f>"
      "</zarn:tool_call\u0085>";
  EXPECT_EQ(testing::feed_aggregated<ZarnParser>({text}, switches(false)),
            calls({call(0, "", "t", R"({"a": 1})")}));
}

// Vertical tab, form feed and several non-ASCII spaces inside closing tags must still end each
// leaf at every cut; c keeps its trailing blank as "y ".
TEST(ZarnNestedParser, ClosingTagsWithUnicodeWhiteSpaceEndTheLeafAtEveryCut) {
  const std::string text =
      "<zarn:tool_call name=\"t\"><zarn:value name=\"a\" type=\"raw\">x</\vzarn:value>"
      "<zarn:value name=\"b\" type=\"json\">1</\u2028zarn:value\u0085\v>"
      "<zarn:value name=\"c\" type=\"raw\">y </\f\u3000 zarn:value></zarn:tool_call>";
  expect_same_for_every_cut<ZarnParser>(
      text, switches(false), calls({call(0, "", "t", R"({"a": "x", "b": 1, "c": "y "})")}));
  expect_same_for_every_cut<ZarnParser>(
      text, switches(true),
      calls({call(0, "", "t", "", {{"a", R"("x")"}, {"b", "1"}, {"c", R"("y ")"}})}));
}

// The hold must take exactly the white space of the closing-tag pattern, or a tag cut after it
// reads differently from the same tag whole.
TEST(ZarnNestedParser, PartialClosingTagsTakeTheWhiteSpaceOfThePattern) {
  // Unicode White_Space lies in the Basic Multilingual Plane.
  for (char32_t scalar = 0; scalar <= 0xFFFF; ++scalar) {
    // Surrogate code points are not scalar values, so they have no UTF-8 form to test.
    if (scalar >= 0xD800 && scalar <= 0xDFFF)
      continue;
    std::string space;
    utf8::append_scalar(space, scalar);
    // The shared white space predicate is the reference that both the whole tag and its held
    // prefix must agree with.
    const bool space_wanted = whitespace::is_white_space(scalar);
    // Before the name and after it.
    for (const auto& [cut, rest] :
         {std::pair<std::string, std::string>{"</" + space + "zarn:val", "ue>"},
          {"</zarn:value" + space, ">"}}) {
      const std::string tag = cut + rest;
      const SpecialTokenMatch match = find_leaf_value_close(tag);
      // whole requires the match to span the entire tag, not just be found somewhere inside it.
      const bool whole = match.kind == SpecialTokenMatch::Kind::Full && match.key == tag;
      const SpecialTokenMatch tail = find_leaf_value_close(cut);
      // held requires the cut prefix to be kept from its first byte, so no part of a would-be tag
      // is emitted as text.
      const bool held = tail.kind == SpecialTokenMatch::Kind::Partial && tail.start == 0;
      // Checked for every BMP scalar in both places (after "</" and after the name), so the hold
      // takes neither more nor less white space than a full match.
      ASSERT_EQ(whole, space_wanted) << "U+" << std::hex << static_cast<std::uint32_t>(scalar);
      ASSERT_EQ(held, space_wanted) << "U+" << std::hex << static_cast<std::uint32_t>(scalar);
    }
  }
}

}  // namespace
}  // namespace vt::parsing
