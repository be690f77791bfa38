#include "parsing/output.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vt::parsing {
namespace {

void append_text(std::optional<std::string>& field, std::string&& text) {
  if (field) {
    field->append(text);
  } else {
    field = std::move(text);
  }
}

AccumulatedToolCall& call_with_index(std::vector<AccumulatedToolCall>& calls, std::uint64_t index) {
  // Pieces of one call arrive together, so the call sought is nearly always the newest: searching
  // from the back keeps a whole generation of many calls linear.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->index == index)
      return *it;
  }
  AccumulatedToolCall& call = calls.emplace_back();
  call.index = index;
  return call;
}

void merge_tool_call(AccumulatedToolCall& call, FilterToolCallDelta&& delta) {
  if (!delta.id.empty())
    call.id = std::move(delta.id);
  if (!delta.name.empty())
    call.name = std::move(delta.name);
  call.arguments.append(delta.arguments);
  if (!delta.param)
    return;
  if (!call.processed_params.empty() && call.processed_params.back().name == delta.param->name) {
    call.processed_params.back().value_delta.append(delta.param->value_delta);
  } else {
    call.processed_params.push_back(std::move(*delta.param));
  }
}

// The common call completes one record: its fields move over as they are.
FilterAggregatedResult from_one(FilterOutput&& output) {
  FilterAggregatedResult result;
  if (!output.text.empty())
    (output.is_reasoning ? result.reasoning : result.content) = std::move(output.text);
  result.citations = std::move(output.citations);
  if (output.search_query)
    result.search_queries.push_back(std::move(*output.search_query));
  if (output.tool_call) {
    AccumulatedToolCall& call = result.tool_calls.emplace_back();
    call.index = output.tool_call->index;
    merge_tool_call(call, std::move(*output.tool_call));
  }
  return result;
}

}  // namespace

FilterAggregatedResult aggregate(std::vector<FilterOutput> outputs) {
  if (outputs.size() == 1)
    return from_one(std::move(outputs.front()));
  FilterAggregatedResult result;
  for (FilterOutput& output : outputs) {
    if (!output.text.empty()) {
      append_text(output.is_reasoning ? result.reasoning : result.content, std::move(output.text));
    }
    if (result.citations.empty()) {
      result.citations = std::move(output.citations);
    } else {
      std::move(output.citations.begin(), output.citations.end(),
                std::back_inserter(result.citations));
    }
    if (output.search_query)
      result.search_queries.push_back(std::move(*output.search_query));
    if (output.tool_call) {
      AccumulatedToolCall& call = call_with_index(result.tool_calls, output.tool_call->index);
      merge_tool_call(call, std::move(*output.tool_call));
    }
  }
  std::sort(
      result.tool_calls.begin(), result.tool_calls.end(),
      [](const AccumulatedToolCall& a, const AccumulatedToolCall& b) { return a.index < b.index; });
  return result;
}

}  // namespace vt::parsing
