// The records the filter's stages produce, and their merge into one result per call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

}  // namespace vt::parsing
