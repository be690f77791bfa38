/*
 * Tests the flat ZarnParser: a `<zarn:tool_call>` with id and name attributes holding
 * `<zarn:tool_param>` children, where string="true" gives a JSON string and string="false" gives
 * the text copied as it is. Cases check raw and processed output at every cut and with or without
 * entity decoding. Others cover which text the parser holds back, long inputs in one parse call,
 * and recovery once held text is dropped, both directly and through FilterImpl.
 */
#include "parsing/zarn_parser.h"

#include <gtest/gtest.h>

#include "parsing/filter.h"
#include "parsing/tool_call_test_support.h"

namespace vt::parsing {
namespace {

using testing::call;
using testing::calls;
using testing::expect_same_for_every_cut;
using testing::feed;
using testing::feed_aggregated;

// Entity decoding defaults to on in this file.
ToolCallSwitches switches(bool processed, bool decode = true) {
  ToolCallSwitches s;
  s.stream_tool_actions = true;
  s.stream_processed_params = processed;
  s.zarn_decode_xml_text = decode;
  return s;
}

// The id holds `&amp;` to show that attributes are decoded in every run, and b (string="false")
// comes out as a bare 5. The blanks and tab between the calls are not emitted.
constexpr std::string_view kTwoCalls =
    "\n<zarn:tool_call id=\"c&amp;1\" name=\"search\">\n"
    "<zarn:tool_param name=\"a\" string=\"true\">x &quot;y&quot; \\ &lt;</zarn:tool_param>\n"
    "<zarn:tool_param name=\"b\" string=\"false\">5</zarn:tool_param>\n"
    "</zarn:tool_call>\n \t"
    "<zarn:tool_call id=\"c2\" name=\"none\"></zarn:tool_call>";

// After decoding, the quotes and backslash are escaped again for JSON, so `&quot;y&quot;` becomes
// `\"y\"`.
TEST(ZarnParser, RawStyleBuildsTheArgumentsObjectAtEveryCut) {
  const auto expected = calls({
      call(0, "c&1", "search", R"({"a": "x \"y\" \\ <", "b": 5})"),
      call(1, "c2", "none", "{}"),
  });
  expect_same_for_every_cut<ZarnParser>(kTwoCalls, switches(false), expected);
}

TEST(ZarnParser, ProcessedStyleAtEveryCut) {
  const auto expected = calls({
      call(0, "c&1", "search", "", {{"a", R"("x \"y\" \\ <")"}, {"b", "5"}}),
      call(1, "c2", "none", ""),
  });
  expect_same_for_every_cut<ZarnParser>(kTwoCalls, switches(true), expected);
}

// Element text keeps its entities, yet the id still becomes "c&1": attribute decoding does not
// follow the switch.
TEST(ZarnParser, WithoutDecodingEntitiesStayAsWrittenExceptInAttributes) {
  const auto expected = calls({
      call(0, "c&1", "search", R"({"a": "x &quot;y&quot; \\ &lt;", "b": 5})"),
      call(1, "c2", "none", "{}"),
  });
  expect_same_for_every_cut<ZarnParser>(kTwoCalls, switches(false, false), expected);
}

// "&am" is held until "p;" completes it, so the deltas are "ab " and then "& c". The cut-off
// closing tag is held too, and the closing quote comes only when the tag is complete.
TEST(ZarnParser, StringPiecesEndWithTheClosingQuote) {
  ZarnParser parser;
  const auto outputs = feed(parser,
                            {"<zarn:tool_call name=\"t\"><zarn:tool_param name=\"q\">ab &am",
                             "p; c", "</zarn:tool_", "param></zarn:tool_call>"},
                            switches(true));
  std::vector<std::string> values;
  for (const FilterOutput& output : outputs) {
    if (output.tool_call->param)
      values.push_back(output.tool_call->param->value_delta);
  }
  const std::vector<std::string> expected = {"", "\"", "ab ", "& c", "\""};
  EXPECT_EQ(values, expected);
}

// A bare opening tag is held whole (consumed 0), while white space alone is consumed, " \n" giving
// 2.
TEST(ZarnParser, UnrecognisedTextIsHeld) {
  ZarnParser parser;
  // An opening tag without attributes is not a call.
  EXPECT_EQ(parser.parse("<zarn:tool_call>", switches(false)).consumed, 0u);
  ZarnParser other;
  EXPECT_EQ(other.parse(" \n", switches(false)).consumed, 2u);
}

// All 20000 calls arrive in one parse; six outputs each and a last index of kCalls - 1 show that
// indices run from 0 across the calls.
TEST(ZarnParser, ManyCallsInOneTextRunAsALoop) {
  std::string text;
  constexpr int kCalls = 20000;
  for (int i = 0; i < kCalls; ++i) {
    text += "<zarn:tool_call id=\"" + std::to_string(i) +
            "\" name=\"t\"><zarn:tool_param name=\"a\">x</zarn:tool_param></zarn:tool_call>\n";
  }
  ZarnParser parser;
  const ParseStep step = parser.parse(text, switches(false));
  EXPECT_EQ(step.consumed, text.size());
  // Per call: id, name, key, opening quote, value with its closing quote, closing brace.
  ASSERT_EQ(step.outputs.size(), static_cast<std::size_t>(kCalls) * 6);
  EXPECT_EQ(step.outputs.back().tool_call->index, static_cast<std::uint64_t>(kCalls - 1));
}

// The filter drops held text at a mode change and says so; the next text is not a continuation.
TEST(ZarnParser, ScanProgressIsNotTrustedOnceHeldTextIsDropped) {
  // "x>" and 40 x's are held (consumed 0). After drop_held_text the next text starts fresh, so any
  // scan position saved for the dropped text must not be applied to it, or the call with id 7
  // would be missed. Both parser modes are checked.
  for (const bool nested : {false, true}) {
    ZarnParser parser;
    ToolCallSwitches s = switches(false);
    s.zarn_nested_xml = nested;
    EXPECT_EQ(parser.parse("x>" + std::string(40, 'x'), s).consumed, 0u);
    parser.drop_held_text();
    const ParseStep step =
        parser.parse("<zarn:tool_call id=\"7\" name=\"n\">" + std::string(40, ' '), s);
    ASSERT_FALSE(step.outputs.empty()) << nested;
    EXPECT_EQ(step.outputs.front().tool_call->id, "7");
  }
}

// Text still held when a block ends goes with the block: the next block is read from its start.
TEST(ZarnParser, TheFilterDropsTextHeldAtTheEndOfABlock) {
  // Garbage still held when the first tool_calls block ends must be dropped with that block,
  // leaving exactly one call, with id 7 and name n, from the second block.
  for (const bool nested : {false, true}) {
    FilterImpl filter(
        FilterOptions{}.vtx5().with_zarn_nested_xml(nested).with_stream_tool_actions());
    const std::vector<std::string> tokens = {
        "<zarn:tool_calls>",
        "x>" + std::string(40, 'x'),
        "</zarn:tool_calls>",
        "<zarn:tool_calls>",
        "<zarn:tool_call id=\"7\" name=\"n\"></zarn:tool_call>",
        "</zarn:tool_calls>"};
    const FilterAggregatedResult result = filter.process_full(tokens);
    ASSERT_EQ(result.tool_calls.size(), 1u) << nested;
    EXPECT_EQ(result.tool_calls[0].id, "7");
    EXPECT_EQ(result.tool_calls[0].name, "n");
  }
}

}  // namespace
}  // namespace vt::parsing
