// The records the filter's stages produce, and their merge into one result per call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/citation.h"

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

struct FilterOutput {
  std::string text;
  std::vector<FilterCitation> citations;
  std::optional<SearchQueryDelta> search_query;
  std::optional<FilterToolCallDelta> tool_call;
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

// Merges one call's outputs: texts concatenated, tool calls merged per index and sorted by it.
FilterAggregatedResult aggregate(std::vector<FilterOutput> outputs);

// The same merge, fed as the outputs arrive, so that a whole generation is merged while it is
// parsed rather than first kept as records.
class Aggregation {
 public:
  void add(FilterOutput&& output);
  void add(std::vector<FilterOutput>&& outputs);
  FilterAggregatedResult finish() &&;

 private:
  AccumulatedToolCall& call_with_index(std::uint64_t index);

  FilterAggregatedResult result_;
  // Positions of the calls in result_.tool_calls by index, once there are more than a few.
  std::unordered_map<std::uint64_t, std::size_t> positions_;
};

}  // namespace vt::parsing
