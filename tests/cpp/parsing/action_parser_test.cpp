#include "parsing/action_parser.h"

#include <gtest/gtest.h>

#include "parsing/filter.h"
#include "parsing/tool_call_test_support.h"

namespace vt::parsing {
namespace {

using testing::call;
using testing::calls;
using testing::chars_of;
using testing::expect_same_for_every_cut;
using testing::feed;
using testing::feed_aggregated;

ToolCallSwitches raw_style() {
  ToolCallSwitches switches;
  switches.stream_tool_actions = true;
  switches.expect_tool_call_id = true;
  return switches;
}

ToolCallSwitches processed_style() {
  ToolCallSwitches switches = raw_style();
  switches.stream_processed_params = true;
  return switches;
}

constexpr std::string_view kTwoCalls = R"([
    {
        "tool_call_id": "0",
        "tool_name": "internet_search",
        "parameters": {
            "query": "weather \"today\"",
            "n": 3
        }
    },
    {
        "tool_call_id": "1",
        "tool_name": "directly_answer",
        "parameters": {}
    }
])";

TEST(ActionParser, RawStyleDeIndentsTheParametersObjectAtEveryCut) {
  const auto expected = calls({
      call(0, "0", "internet_search",
           "{\n    \"query\": \"weather \\\"today\\\"\",\n    \"n\": 3\n}"),
      call(1, "1", "directly_answer", ""),
  });
  expect_same_for_every_cut<ActionParser>(kTwoCalls, raw_style(), expected);
}

TEST(ActionParser, ProcessedStyleEmitsOneRunPerParameterAtEveryCut) {
  const auto expected = calls({
      call(0, "0", "internet_search", "", {{"query", "\"weather \\\"today\\\"\""}, {"n", "3"}}),
      call(1, "1", "directly_answer", ""),
  });
  expect_same_for_every_cut<ActionParser>(kTwoCalls, processed_style(), expected);
}

TEST(ActionParser, ValuePiecesKeepInnerWhiteSpaceAndDropTrailingWhiteSpace) {
  ActionParser parser;
  const auto outputs = feed(parser,
                            {R"([{"tool_call_id": "7", "tool_name": "t", "parameters": {"a": )",
                             "\"hello ", "world\"", ", \"b\": 12  ", "}}]"},
                            processed_style());
  std::vector<FilterToolParameter> pieces;
  for (const FilterOutput& output : outputs) {
    if (output.tool_call->param)
      pieces.push_back(*output.tool_call->param);
  }
  const std::vector<FilterToolParameter> expected = {
      {"a", ""}, {"a", "\"hello"}, {"a", " world\""}, {"b", ""}, {"b", "12"}};
  EXPECT_EQ(pieces, expected);
  EXPECT_EQ(outputs.back().tool_call->index, 0u);
}

TEST(ActionParser, EdgeCasesOfNamesAndValues) {
  struct Case {
    std::string_view text;
    FilterAggregatedResult expected;
  };
  const Case cases[] = {
      // An escaped quote stays escaped in the name.
      {R"([{"tool_call_id": "1", "tool_name": "a\"b", "parameters": {}}])",
       calls({call(0, "1", "a\\\"b", "")})},
      // A missing value: the name is announced, no value piece follows.
      {R"([{"tool_call_id": "1", "tool_name": "t", "parameters": {"a":, "b": true}}])",
       calls({call(0, "1", "t", "", {{"a", ""}, {"b", "true"}})})},
      // Nested dict and list values go out as written.
      {R"([{"tool_call_id": "1", "tool_name": "t", "parameters": {"a": {"x": [1, {"y": "}"}]}}}])",
       calls({call(0, "1", "t", "", {{"a", R"({"x": [1, {"y": "}"}]})"}})})},
      // White space that JSON does not allow, before a value: skipped like any other, however
      // the text is cut.
      {"[{\"tool_call_id\": \"1\", \"tool_name\": \"t\", \"parameters\": {\"a\":\v[1], "
       "\"b\":\u00a0\"x\"}}]",
       calls({call(0, "1", "t", "", {{"a", "[1]"}, {"b", "\"x\""}})})},
      // A call without a parameters key ends at its brace; the next call gets the next index.
      {R"([{"tool_call_id": "1", "tool_name": "a"}, {"tool_call_id": "2", "tool_name": "b",
          "parameters": {"q": 1}}])",
       calls({call(0, "1", "a", ""), call(1, "2", "b", "", {{"q", "1"}})})},
  };
  for (const Case& c : cases) {
    expect_same_for_every_cut<ActionParser>(c.text, processed_style(), c.expected);
  }
}

TEST(ActionParser, ALastBackslashWaitsAndTheTextBeforeItIsRead) {
  ActionParser parser;
  EXPECT_EQ(parser.parse("", raw_style()).consumed, 0u);
  EXPECT_EQ(parser.parse("\\", raw_style()).consumed, 0u);
  // The id waits for its closing quote; the key before it is consumed.
  const std::string key = R"([{"tool_call_id": ")";
  ParseStep step = parser.parse(key + "a\\", raw_style());
  EXPECT_TRUE(step.outputs.empty());
  EXPECT_EQ(step.consumed, key.size());
  // What was complete before the backslash goes out.
  ActionParser named;
  step = named.parse(R"([{"tool_call_id": "1", "tool_name": "o", "parameters": {"p": "\)",
                     processed_style());
  EXPECT_EQ(aggregate(std::move(step.outputs)), calls({call(0, "1", "o", "", {{"p", "\""}})}));
}

TEST(ActionParser, WithoutStreamingNothingIsEmittedAndValuesStayPending) {
  ActionParser parser;
  ToolCallSwitches switches = processed_style();
  switches.stream_tool_actions = false;
  const std::string head = R"([{"tool_call_id": "1", "tool_name": "t", "parameters": {"a": "par)";
  const ParseStep first = parser.parse(head, switches);
  EXPECT_TRUE(first.outputs.empty());
  const std::string pending = head.substr(first.consumed);
  EXPECT_EQ(pending, "\"par");
  const ParseStep second = parser.parse(pending + "tial\"}}]", switches);
  EXPECT_TRUE(second.outputs.empty());
  // The value and the brace that ends the parameters object.
  EXPECT_EQ(second.consumed, pending.size() + 6);
}

TEST(ActionParser, IdExpectedFirstSkipsANameWrittenBeforeIt) {
  const auto result = feed_aggregated<ActionParser>(
      {R"([{"tool_name": "early", "tool_call_id": "1", "parameters": {}},)"
       R"( {"tool_call_id": "2", "tool_name": "late", "parameters": {}}])"},
      raw_style());
  // The id of the first object is followed by the name of the second.
  ASSERT_EQ(result.tool_calls.size(), 1u);
  EXPECT_EQ(result.tool_calls[0].id, "1");
  EXPECT_EQ(result.tool_calls[0].name, "late");
}

TEST(ActionParser, RawLinesLoseAtMostEightCharactersOfIndentation) {
  const auto result = feed_aggregated<ActionParser>(
      chars_of("[{\"tool_call_id\": \"1\", \"tool_name\": \"t\", \"parameters\": {\n"
               "          \"a\": 1,\n"
               "\t\t  \"b\": 2\n}}]"),
      raw_style());
  ASSERT_EQ(result.tool_calls.size(), 1u);
  EXPECT_EQ(result.tool_calls[0].arguments, "{\n  \"a\": 1,\n\"b\": 2\n}");
}

TEST(ActionParser, TwoBlocksNumberTheirCallsContinuously) {
  ActionParser parser;
  const std::string block = R"([{"tool_call_id": "x", "tool_name": "t", "parameters": {"a": 1}}])";
  auto outputs = feed(parser, {block}, processed_style());
  // The filter drops what is left of the first block at its end token.
  parser.drop_held_text();
  auto second = feed(parser, {block, block}, processed_style());
  outputs.insert(outputs.end(), second.begin(), second.end());
  const auto result = aggregate(std::move(outputs));
  ASSERT_EQ(result.tool_calls.size(), 3u);
  EXPECT_EQ(result.tool_calls[2].index, 2u);
}

TEST(ActionParser, ManyCallsInOneTextRunAsALoop) {
  std::string text = "[";
  constexpr int kCalls = 20000;
  for (int i = 0; i < kCalls; ++i) {
    text += R"({"tool_call_id": ")" + std::to_string(i) +
            R"(", "tool_name": "t", "parameters": {"a": [1], "b": 2}}, )";
  }
  text += "]";
  ActionParser parser;
  const ParseStep step = parser.parse(text, processed_style());
  // Per call: id, name, and a name record and a value piece per parameter.
  ASSERT_EQ(step.outputs.size(), static_cast<std::size_t>(kCalls) * 6);
  EXPECT_EQ(step.outputs[step.outputs.size() - 6].tool_call->id, std::to_string(kCalls - 1));
  EXPECT_EQ(step.outputs.back().tool_call->index, static_cast<std::uint64_t>(kCalls - 1));
  // The closing braces and bracket wait for a next key.
  EXPECT_EQ(step.consumed, text.size() - 4);
}

// The filter drops held text at a mode change and says so; the next text is not a continuation.
TEST(ActionParser, ScanProgressIsNotTrustedOnceHeldTextIsDropped) {
  ActionParser parser;
  EXPECT_EQ(parser.parse(std::string(40, 'x'), raw_style()).consumed, 0u);
  parser.drop_held_text();
  const ParseStep step = parser.parse(
      R"~({"tool_call_id": "5", "tool_name": "t", "parameters": {}} and more text)~", raw_style());
  ASSERT_FALSE(step.outputs.empty());
  EXPECT_EQ(step.outputs.front().tool_call->id, "5");

  ActionParser silent;
  ToolCallSwitches switches = processed_style();
  switches.stream_tool_actions = false;
  const std::string head = R"~([{"tool_call_id": "1", "tool_name": "t", "parameters": {"a": )~";
  EXPECT_EQ(silent.parse(head + "\"ab", switches).consumed, head.size());
  silent.drop_held_text();
  // Only what was consumed belongs to the value: "x" completes it, then the brace ends the call.
  EXPECT_EQ(silent.parse("\"x\"} rest", switches).consumed, 4u);
}

// Text still held when a block ends goes with the block: the next block is read from its start.
TEST(ActionParser, TheFilterDropsTextHeldAtTheEndOfABlock) {
  FilterImpl filter(FilterOptions{}.vtx4().with_stream_tool_actions());
  const std::vector<std::string> tokens = {
      "<|START_ACTION|>",
      std::string(40, 'x'),
      "<|END_ACTION|>",
      "<|START_ACTION|>",
      R"~([{"tool_call_id": "5", "tool_name": "t", "parameters": {}}])~",
      "<|END_ACTION|>"};
  const FilterAggregatedResult result = filter.process_full(tokens);
  ASSERT_EQ(result.tool_calls.size(), 1u);
  EXPECT_EQ(result.tool_calls[0].id, "5");
  EXPECT_EQ(result.tool_calls[0].name, "t");
}

TEST(ActionParser, SilentReadingAdvancesTheStateAsStreamingDoes) {
  for (const bool processed : {false, true}) {
    ToolCallSwitches silent = processed ? processed_style() : raw_style();
    silent.stream_tool_actions = false;
    ActionParser parser;
    std::string pending;
    for (const std::string& piece : chars_of(kTwoCalls)) {
      pending += piece;
      pending.erase(0, parser.parse(pending, silent).consumed);
    }
    const auto outputs =
        feed(parser,
             {pending + R"~([{"tool_call_id": "2", "tool_name": "t", "parameters": {"a": 1}}])~"},
             processed ? processed_style() : raw_style());
    const auto result = aggregate(outputs);
    ASSERT_EQ(result.tool_calls.size(), 1u);
    EXPECT_EQ(result.tool_calls[0].index, 2u);
    EXPECT_EQ(result.tool_calls[0].id, "2");
  }
}

TEST(ActionParser, KeysAllowUnicodeWhiteSpaceWhereTheyAllowAny) {
  const auto result =
      feed_aggregated<ActionParser>({"[{\"tool_call_id\":\u00a0\"1\", \"tool_name\":\u3000\"t\", "
                                     "\"parameters\":\u2003{\u2028\"a\"\u202f:\u1680 1}}]"},
                                    processed_style());
  EXPECT_EQ(result, calls({call(0, "1", "t", "", {{"a", "1"}})}));
}

}  // namespace
}  // namespace vt::parsing
