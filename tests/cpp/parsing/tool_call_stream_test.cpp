// Whole generations of the three prompt formats through the format presets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsing/filter.h"
#include "parsing/options.h"
#include "parsing/tool_call_test_support.h"

namespace vt::parsing {
namespace {

using testing::call;
using testing::chars_of;

// The same three calls appear in each format: escaped quotes and an ampersand in a string, an
// empty parameter object, and nested parameters spread over several lines.
constexpr std::string_view kActionBlock = R"~([
    {"tool_call_id": "0", "tool_name": "internet_search", "parameters": {"query": "weather in \"Oslo\" & more", "limit": 3}},
    {"tool_call_id": "1", "tool_name": "list_files", "parameters": {}},
    {"tool_call_id": "2", "tool_name": "python", "parameters": {
        "code": "print(1)",
        "options": {"timeout": 5, "tags": ["a", "b"]}
    }}
])~";

// string="true" marks a text value and string="false" a JSON value.
constexpr std::string_view kFlatCalls = R"~(
<zarn:tool_call id="0" name="internet_search">
<zarn:tool_param name="query" string="true">weather in "Oslo" & more</zarn:tool_param>
<zarn:tool_param name="limit" string="false">3</zarn:tool_param>
</zarn:tool_call>
<zarn:tool_call id="1" name="list_files"></zarn:tool_call>
<zarn:tool_call id="2" name="python">
<zarn:tool_param name="code" string="true">print(1)</zarn:tool_param>
<zarn:tool_param name="options" string="false">{"timeout": 5, "tags": ["a", "b"]}</zarn:tool_param>
</zarn:tool_call>
)~";

// Each value is typed raw, json, dict or list, and list items carry no name.
constexpr std::string_view kNestedCalls = R"~(
<zarn:tool_call id="0" name="internet_search">
<zarn:value name="query" type="raw">weather in "Oslo" & more</zarn:value>
<zarn:value name="limit" type="json">3</zarn:value>
</zarn:tool_call>
<zarn:tool_call id="1" name="list_files"></zarn:tool_call>
<zarn:tool_call id="2" name="python">
<zarn:value name="code" type="raw">print(1)</zarn:value>
<zarn:value name="options" type="dict"><zarn:value name="timeout" type="json">5</zarn:value><zarn:value name="tags" type="list"><zarn:value type="raw">a</zarn:value><zarn:value type="raw">b</zarn:value></zarn:value></zarn:value>
</zarn:tool_call>
)~";

// These are the argument strings the zarn formats produce: compact JSON of the parameters.
constexpr std::string_view kQueryArguments =
    R"~({"query": "weather in \"Oslo\" & more", "limit": 3})~";
constexpr std::string_view kCodeArguments =
    R"~({"code": "print(1)", "options": {"timeout": 5, "tags": ["a", "b"]}})~";

// Call 0's arguments are the same in every format. Callers pass the two that differ: the
// empty-parameter call and the nested-parameter call.
std::vector<AccumulatedToolCall> raw_calls(std::string_view no_arguments,
                                           std::string_view code_arguments) {
  return {
      call(0, "0", "internet_search", std::string(kQueryArguments)),
      call(1, "1", "list_files", std::string(no_arguments)),
      call(2, "2", "python", std::string(code_arguments)),
  };
}

// These calls are expected when processed parameters are streamed. Arguments stay empty, and each
// parameter value is JSON text: strings are quoted, while numbers and objects stay as written. The
// list is the same for every format.
std::vector<AccumulatedToolCall> processed_calls() {
  return {
      call(0, "0", "internet_search", "",
           {{"query", R"~("weather in \"Oslo\" & more")~"}, {"limit", "3"}}),
      call(1, "1", "list_files", ""),
      call(2, "2", "python", "",
           {{"code", R"~("print(1)")~"}, {"options", R"~({"timeout": 5, "tags": ["a", "b"]})~"}}),
  };
}

struct Format {
  const char* label;
  FilterOptions options;
  std::string generation;
  std::vector<AccumulatedToolCall> raw;
};

// The JSON action formats give "" for the empty parameter object, while the zarn formats give
// "{}".
std::vector<Format> formats() {
  const std::string thinking = "<|START_THINKING|>I will look it up.<|END_THINKING|>";
  const std::string action = "<|START_ACTION|>" + std::string(kActionBlock) + "<|END_ACTION|>";
  // JSON arguments hold the parameters object as written, de-indented line by line.
  const auto action_raw = raw_calls(
      "", "{\n\"code\": \"print(1)\",\n\"options\": {\"timeout\": 5, \"tags\": [\"a\", \"b\"]}\n}");
  return {
      {"vtx3", FilterOptions{}.vtx3(), thinking + action, action_raw},
      {"vtx4", FilterOptions{}.vtx4(), thinking + action, action_raw},
      {"vtx5 nested", FilterOptions{}.vtx5(),
       thinking + "<zarn:tool_calls>" + std::string(kNestedCalls) + "</zarn:tool_calls>",
       raw_calls("{}", kCodeArguments)},
      {"vtx5 flat", FilterOptions{}.vtx5().with_zarn_nested_xml(false),
       thinking + "<zarn:tool_calls>" + std::string(kFlatCalls) + "</zarn:tool_calls>",
       raw_calls("{}", kCodeArguments)},
  };
}

// Pieces have a fixed size and the last may be shorter; a 10-byte text with size 4 gives pieces of
// 4, 4 and 2 bytes.
std::vector<std::string> tokens_of(std::string_view text, std::size_t size) {
  std::vector<std::string> tokens;
  for (std::size_t at = 0; at < text.size(); at += size)
    tokens.emplace_back(text.substr(at, size));
  return tokens;
}

FilterAggregatedResult run_tokens(const FilterOptions& options,
                                  const std::vector<std::string>& tokens) {
  FilterImpl filter(options);
  return filter.process_full(tokens);
}

// For each format and both flags, the whole-text result must equal the results for single
// characters, for 3-, 4- and 7-byte tokens, and for every two-piece cut. Where the tokens break
// must not change the calls. With stream_tool_actions off, no calls are expected at all.
TEST(ToolCallStream, PresetsGiveTheSameCallsForEveryCutAndBothPaths) {
  for (const Format& format : formats()) {
    for (const bool stream_actions : {true, false}) {
      for (const bool processed : {false, true}) {
        SCOPED_TRACE(std::string(format.label) + (stream_actions ? " streamed" : " silent") +
                     (processed ? " processed" : " raw"));
        FilterOptions options = format.options;
        options.stream_tool_actions = stream_actions;
        options.stream_processed_params = processed;
        const std::vector<AccumulatedToolCall> expected =
            !stream_actions ? std::vector<AccumulatedToolCall>{}
                            : (processed ? processed_calls() : format.raw);

        FilterImpl whole_filter(options);
        const FilterAggregatedResult whole = whole_filter.process_full_text(format.generation);
        EXPECT_EQ(whole.tool_calls, expected);
        EXPECT_EQ(run_tokens(options, chars_of(format.generation)), whole);
        for (const std::size_t size : {3u, 4u, 7u}) {
          EXPECT_EQ(run_tokens(options, tokens_of(format.generation, size)), whole)
              << "tokens of " << size;
        }
        // cut runs from 0 to the full size, so either piece may be empty. ASSERT stops at the
        // first failing cut.
        for (std::size_t cut = 0; cut <= format.generation.size(); ++cut) {
          const std::vector<std::string> pieces = {format.generation.substr(0, cut),
                                                   format.generation.substr(cut)};
          ASSERT_EQ(run_tokens(options, pieces).tool_calls, expected) << "cut at " << cut;
        }
      }
    }
  }
}

// Each write's aggregate holds only that write's new deltas, so joining the deltas across writes
// rebuilds the value exactly once. More than three writes with calls shows the value arrives over
// several writes, not at the block's end.
TEST(ToolCallStream, StreamedWritesCarryOnlyTheirOwnPieces) {
  FilterImpl filter(FilterOptions{}.vtx4().with_stream_processed_params());
  std::string value;
  std::size_t writes_with_calls = 0;
  for (const std::string& token :
       tokens_of("<|START_ACTION|>[{\"tool_call_id\": \"0\", \"tool_name\": \"t\", "
                 "\"parameters\": {\"q\": \"a long value\"}}]<|END_ACTION|>",
                 4)) {
    const FilterAggregatedResult result = aggregate(filter.write_text(token));
    writes_with_calls += result.tool_calls.empty() ? 0 : 1;
    for (const AccumulatedToolCall& tool_call : result.tool_calls) {
      for (const FilterToolParameter& param : tool_call.processed_params)
        value += param.value_delta;
    }
  }
  EXPECT_EQ(value, "\"a long value\"");
  EXPECT_GT(writes_with_calls, 3u);
}

// When the block or stream ends right after a backslash, the call whose id and name came before it
// is still reported, with empty arguments. This holds both for the whole text and when split.
TEST(ToolCallStream, ABackslashWhereTheBlockEndsKeepsTheCallBeforeIt) {
  const std::string call_text = R"(<|START_ACTION|>[{"tool_call_id": "1", "tool_name": "o"\)";
  for (const std::string& text : {call_text, call_text + "<|END_ACTION|>"}) {
    SCOPED_TRACE(text);
    FilterImpl whole(FilterOptions{}.vtx4());
    EXPECT_EQ(whole.process_full_text(text).tool_calls, std::vector{call(0, "1", "o", "")});
    // This cut puts the backslash at the start of the second piece.
    const std::size_t cut = call_text.size() - 1;
    EXPECT_EQ(
        run_tokens(FilterOptions{}.vtx4(), {text.substr(0, cut), text.substr(cut)}).tool_calls,
        std::vector{call(0, "1", "o", "")});
  }
}

// Calls in the second action block carry on the numbering, so its first call "a" gets index 2. Its
// calls stay separate from the first block's calls, which have the same ids.
TEST(ToolCallStream, TwoActionBlocksNumberCallsContinuously) {
  const std::string block =
      "<|START_ACTION|>[{\"tool_call_id\": \"a\", \"tool_name\": \"t\", \"parameters\": {}}, "
      "{\"tool_call_id\": \"b\", \"tool_name\": \"u\", \"parameters\": {}}]<|END_ACTION|>";
  FilterImpl filter(FilterOptions{}.vtx4());
  const FilterAggregatedResult result =
      filter.process_full_text(block + "<|START_TEXT|>x<|END_TEXT|>" + block);
  ASSERT_EQ(result.tool_calls.size(), 4u);
  EXPECT_EQ(result.tool_calls[2].id, "a");
  EXPECT_EQ(result.tool_calls[2].index, 2u);
}

}  // namespace
}  // namespace vt::parsing
