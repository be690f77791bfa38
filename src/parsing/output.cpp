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

constexpr std::size_t kSearchedInPlace = 8;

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
  Aggregation aggregation;
  aggregation.add(std::move(outputs));
  return std::move(aggregation).finish();
}

// Pieces of one call arrive together, so the call sought is nearly always the newest, which is
// looked at first; a few calls are searched in place, and past them through the index.
AccumulatedToolCall& Aggregation::call_with_index(std::uint64_t index) {
  std::vector<AccumulatedToolCall>& calls = result_.tool_calls;
  if (!calls.empty() && calls.back().index == index)
    return calls.back();
  if (calls.size() < kSearchedInPlace) {
    for (AccumulatedToolCall& call : calls) {
      if (call.index == index)
        return call;
    }
  } else {
    if (positions_.empty()) {
      for (std::size_t i = 0; i < calls.size(); ++i)
        positions_.emplace(calls[i].index, i);
    }
    const auto [it, added] = positions_.try_emplace(index, calls.size());
    if (!added)
      return calls[it->second];
  }
  AccumulatedToolCall& call = calls.emplace_back();
  call.index = index;
  return call;
}

void Aggregation::add(FilterOutput&& output) {
  if (!output.text.empty()) {
    append_text(output.is_reasoning ? result_.reasoning : result_.content, std::move(output.text));
  }
  if (result_.citations.empty()) {
    result_.citations = std::move(output.citations);
  } else {
    std::move(output.citations.begin(), output.citations.end(),
              std::back_inserter(result_.citations));
  }
  if (output.search_query)
    result_.search_queries.push_back(std::move(*output.search_query));
  if (output.tool_call) {
    AccumulatedToolCall& call = call_with_index(output.tool_call->index);
    merge_tool_call(call, std::move(*output.tool_call));
  }
}

void Aggregation::add(std::vector<FilterOutput>&& outputs) {
  for (FilterOutput& output : outputs)
    add(std::move(output));
}

FilterAggregatedResult Aggregation::finish() && {
  const auto by_index = [](const AccumulatedToolCall& a, const AccumulatedToolCall& b) {
    return a.index < b.index;
  };
  std::vector<AccumulatedToolCall>& calls = result_.tool_calls;
  // The parsers number calls in order, so the calls are nearly always sorted already.
  if (!std::is_sorted(calls.begin(), calls.end(), by_index))
    std::sort(calls.begin(), calls.end(), by_index);
  return std::move(result_);
}

}  // namespace vt::parsing
