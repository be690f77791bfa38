// The records the filter's stages produce, where they go, and their merge into one result per
// call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/citation.h"
#include "parsing/out_of_line.h"

namespace vt::parsing {

using model::FilterCitation;
using model::Source;

struct FilterToolParameter {
  std::string name;
  // A piece of the value's JSON text; empty when the parameter is announced.
  std::string value_delta;

  bool operator==(const FilterToolParameter&) const = default;
};

struct FilterToolCallDelta {
  std::string id;
  std::string name;
  std::string arguments;
  std::optional<FilterToolParameter> param;
  std::uint64_t index = 0;

  bool operator==(const FilterToolCallDelta&) const = default;
};

struct SearchQueryDelta {
  std::uint64_t index = 0;
  std::string text;

  bool operator==(const SearchQueryDelta&) const = default;
};

// Most records carry text only, so the pieces that few records carry are kept out of line.
struct FilterOutput {
  std::string text;
  std::vector<FilterCitation> citations;
  OutOfLine<SearchQueryDelta> search_query;
  OutOfLine<FilterToolCallDelta> tool_call;
  bool is_reasoning = false;

  bool operator==(const FilterOutput&) const = default;
};

struct AccumulatedToolCall {
  std::uint64_t index = 0;
  std::string id;
  std::string name;
  std::string arguments;
  // One entry per run of updates for the same parameter.
  std::vector<FilterToolParameter> processed_params;

  bool operator==(const AccumulatedToolCall&) const = default;
};

struct FilterAggregatedResult {
  std::optional<std::string> content;
  std::optional<std::string> reasoning;
  std::vector<AccumulatedToolCall> tool_calls;
  std::vector<FilterCitation> citations;
  std::vector<SearchQueryDelta> search_queries;

  bool operator==(const FilterAggregatedResult&) const = default;
};

// Where the filter's handlers put what they produce. Each call stands for one record; the list
// form keeps the records, the aggregation merges them as they come, so both forms of a write
// give the same result.
class OutputSink {
 public:
  // A content or reasoning text record (its text may be empty).
  virtual void text(std::string_view text, bool is_reasoning) = 0;
  // A text record with the citations found in it.
  virtual void cited_text(std::string_view text, std::vector<FilterCitation>&& citations,
                          bool is_reasoning) = 0;
  virtual void search_query(SearchQueryDelta&& piece) = 0;
  virtual void tool_call(FilterToolCallDelta&& piece) = 0;

 protected:
  ~OutputSink() = default;
};

// The records themselves, appended to a list.
class OutputList final : public OutputSink {
 public:
  explicit OutputList(std::vector<FilterOutput>& out) : out_(out) {}

  void text(std::string_view text, bool is_reasoning) override;
  void cited_text(std::string_view text, std::vector<FilterCitation>&& citations,
                  bool is_reasoning) override;
  void search_query(SearchQueryDelta&& piece) override;
  void tool_call(FilterToolCallDelta&& piece) override;

 private:
  std::vector<FilterOutput>& out_;
};

// The merge of records into a result that the caller owns: texts concatenated, tool calls merged
// per index and, by finish(), sorted by it. A whole generation is merged while it is parsed
// rather than first kept as records.
class Aggregation final : public OutputSink {
 public:
  explicit Aggregation(FilterAggregatedResult& into) : result_(into) {}

  void add(FilterOutput&& output);
  void add(std::vector<FilterOutput>&& outputs);
  void text(std::string_view text, bool is_reasoning) override;
  void cited_text(std::string_view text, std::vector<FilterCitation>&& citations,
                  bool is_reasoning) override;
  void search_query(SearchQueryDelta&& piece) override;
  void tool_call(FilterToolCallDelta&& piece) override;
  // Orders the tool calls; the result is then complete.
  void finish() {
    if (result_.tool_calls.size() > 1)
      order_tool_calls();
  }

 private:
  void order_tool_calls();
  void add_citations(std::vector<FilterCitation>&& citations);
  AccumulatedToolCall& call_with_index(std::uint64_t index);

  FilterAggregatedResult& result_;
  // Positions of the calls in result_.tool_calls by index, once there are more than a few; made
  // only then.
  std::unique_ptr<std::unordered_map<std::uint64_t, std::size_t>> positions_;
};

// Merges one call's outputs.
FilterAggregatedResult aggregate(std::vector<FilterOutput> outputs);

}  // namespace vt::parsing
