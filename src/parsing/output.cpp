#include "parsing/output.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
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

// The calls gathered so far, found by index in constant time. Pieces of one call arrive together,
// so the call sought is nearly always the newest, which is looked at first; a few calls are
// searched in place, and past them an index of positions is built.
class ToolCallsByIndex {
 public:
  explicit ToolCallsByIndex(std::vector<AccumulatedToolCall>& calls) : calls_(calls) {}

  AccumulatedToolCall& call_with_index(std::uint64_t index) {
    if (!calls_.empty() && calls_.back().index == index)
      return calls_.back();
    if (calls_.size() < kSearchedInPlace) {
      for (AccumulatedToolCall& call : calls_) {
        if (call.index == index)
          return call;
      }
    } else {
      if (positions_.empty()) {
        for (std::size_t i = 0; i < calls_.size(); ++i)
          positions_.emplace(calls_[i].index, i);
      }
      const auto [it, added] = positions_.try_emplace(index, calls_.size());
      if (!added)
        return calls_[it->second];
    }
    AccumulatedToolCall& call = calls_.emplace_back();
    call.index = index;
    return call;
  }

 private:
  static constexpr std::size_t kSearchedInPlace = 8;
  std::vector<AccumulatedToolCall>& calls_;
  std::unordered_map<std::uint64_t, std::size_t> positions_;
};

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
  ToolCallsByIndex calls(result.tool_calls);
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
      AccumulatedToolCall& call = calls.call_with_index(output.tool_call->index);
      merge_tool_call(call, std::move(*output.tool_call));
    }
  }
  const auto by_index = [](const AccumulatedToolCall& a, const AccumulatedToolCall& b) {
    return a.index < b.index;
  };
  // The parsers number calls in order, so the calls are nearly always sorted already.
  if (!std::is_sorted(result.tool_calls.begin(), result.tool_calls.end(), by_index))
    std::sort(result.tool_calls.begin(), result.tool_calls.end(), by_index);
  return result;
}

}  // namespace vt::parsing
