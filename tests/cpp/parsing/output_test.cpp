/*
 * Tests aggregate, which folds a list of FilterOutput pieces into one FilterAggregatedResult. Text
 * is split into reasoning and content, and tool-call deltas merge per index in index order.
 * Processed parameters merge in runs of the same name, while search queries and citations are kept
 * in arrival order. The helpers build outputs that each set one field.
 */
#include "parsing/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vt::parsing {
namespace {

FilterOutput text(std::string value, bool reasoning = false) {
  FilterOutput output;
  output.text = std::move(value);
  output.is_reasoning = reasoning;
  return output;
}

// The parameter field is nullopt, so only the id, name and argument text contribute.
FilterOutput call(std::uint64_t index, std::string id, std::string name, std::string arguments) {
  FilterOutput output;
  output.tool_call = FilterToolCallDelta{std::move(id), std::move(name), std::move(arguments),
                                         std::nullopt, index};
  return output;
}

// Parameter deltas carry an empty id, name and arguments, and always index 0.
FilterOutput param(std::string name, std::string delta) {
  FilterOutput output;
  output.tool_call =
      FilterToolCallDelta{"", "", "", FilterToolParameter{std::move(name), std::move(delta)}, 0};
  return output;
}

FilterOutput query(std::uint64_t index, std::string value) {
  FilterOutput output;
  output.search_query = SearchQueryDelta{index, std::move(value)};
  return output;
}

TEST(Aggregate, EmptyInputAndEmptyTexts) {
  EXPECT_EQ(aggregate({}), FilterAggregatedResult{});
  // Empty texts set neither reasoning nor content, so the result equals a default one.
  EXPECT_EQ(aggregate({text(""), text("", true)}), FilterAggregatedResult{});
}

TEST(Aggregate, TextsSplitByReasoning) {
  const FilterAggregatedResult result = aggregate({text("a", true), text("b"), text("c", true)});
  EXPECT_EQ(result.reasoning, "ac");
  EXPECT_EQ(result.content, "b");
}

// Index 0 joins its argument pieces in arrival order, "[1," then "2]", and the later empty ids do
// not erase "c1". Calls come out sorted by index although index 2 arrived first.
TEST(Aggregate, ToolCallsMergePerIndexInIndexOrder) {
  const FilterAggregatedResult result =
      aggregate({call(2, "", "", ""), call(0, "c1", "search", ""), call(1, "", "", ""),
                 call(0, "", "", "[1,"), call(0, "", "", "2]")});
  ASSERT_EQ(result.tool_calls.size(), 3u);
  EXPECT_EQ(result.tool_calls[0], (AccumulatedToolCall{0, "c1", "search", "[1,2]", {}}));
  EXPECT_EQ(result.tool_calls[1].index, 1u);
  EXPECT_EQ(result.tool_calls[2].index, 2u);
}

TEST(Aggregate, ManyCallsInterleavedMergePerIndex) {
  // Past a handful of calls the merge finds them through an index; the pieces of each call are
  // joined the same way whatever the order they come in.
  std::vector<FilterOutput> outputs;
  for (const std::uint64_t round : {0u, 1u, 2u}) {
    for (std::uint64_t i = 0; i < 20; ++i) {
      // Because 7 and 20 share no factor, (i * 7) % 20 visits each index 0 to 19 once per round in
      // a scrambled order. Each index therefore gets "0", "1" and "2".
      const std::uint64_t index = (i * 7) % 20;
      outputs.push_back(call(index, "", "", std::to_string(round)));
    }
  }
  const FilterAggregatedResult result = aggregate(std::move(outputs));
  ASSERT_EQ(result.tool_calls.size(), 20u);
  for (std::uint64_t i = 0; i < 20; ++i) {
    EXPECT_EQ(result.tool_calls[i].index, i);
    EXPECT_EQ(result.tool_calls[i].arguments, "012");
  }
}

// A run goes on while consecutive deltas share a name. The final "q" follows "n", so it starts a
// new entry instead of joining the first "q". All deltas have index 0, so there is one call.
TEST(Aggregate, ParameterRunsMergeByName) {
  const FilterAggregatedResult result =
      aggregate({param("q", ""), param("q", "[1,"), param("q", "2]"), param("n", ""),
                 param("n", "3"), param("q", "x")});
  ASSERT_EQ(result.tool_calls.size(), 1u);
  const std::vector<FilterToolParameter> expected = {{"q", "[1,2]"}, {"n", "3"}, {"q", "x"}};
  EXPECT_EQ(result.tool_calls[0].processed_params, expected);
}

// Queries with the same index stay separate entries. Citation lists are joined in order, and
// content joins "x" and "y".
TEST(Aggregate, SearchQueriesAndCitationsKeptInOrder) {
  FilterOutput cited = text("x");
  cited.citations = {{0, 1, "x", {}, false}};
  FilterOutput more = text("y");
  more.citations = {{1, 2, "y", {}, false}, {0, 2, "xy", {}, false}};
  const FilterAggregatedResult result =
      aggregate({query(0, "a"), cited, query(0, "b"), more, query(1, "c")});
  const std::vector<SearchQueryDelta> queries = {{0, "a"}, {0, "b"}, {1, "c"}};
  EXPECT_EQ(result.search_queries, queries);
  ASSERT_EQ(result.citations.size(), 3u);
  EXPECT_EQ(result.citations[2].text, "xy");
  EXPECT_EQ(result.content, "xy");
}

}  // namespace
}  // namespace vt::parsing
