// A generation streamed through the C face, each call's tree checked and folded into one record:
// texts concatenated, tool calls merged per index as a host joins them, citations and search-query
// pieces in call order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "c_result_tree.h"
#include "varrow_tarvo.h"

namespace vt::fuzz {

struct JoinedToolCall {
  std::string id;
  std::string name;
  std::string arguments;
  // name=value runs, as the aggregate merges them.
  std::vector<std::pair<std::string, std::string>> params;
  bool operator==(const JoinedToolCall&) const = default;
};

struct JoinedCitation {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string text;
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> sources;
  bool is_thinking = false;
  bool operator==(const JoinedCitation&) const = default;
};

struct JoinedStream {
  std::string content;
  std::string reasoning;
  std::map<std::uint64_t, JoinedToolCall> tool_calls;
  std::vector<JoinedCitation> citations;
  std::map<std::uint64_t, std::string> search_queries;
  bool operator==(const JoinedStream&) const = default;
};

inline bool record_is_empty(const CFilterAggregatedResult& r) {
  return r.content == nullptr && r.reasoning == nullptr && r.tool_calls_len == 0 &&
         r.citations_len == 0 && r.search_queries_len == 0;
}

inline void join_record(JoinedStream& joined, const CFilterAggregatedResult& r) {
  if (r.content != nullptr)
    joined.content += r.content;
  if (r.reasoning != nullptr)
    joined.reasoning += r.reasoning;
  for (std::size_t i = 0; i < r.tool_calls_len; ++i) {
    const CAccumulatedToolCall& piece = r.tool_calls[i];
    JoinedToolCall& call = joined.tool_calls[piece.index];
    if (*piece.id != '\0')
      call.id = piece.id;
    if (*piece.name != '\0')
      call.name = piece.name;
    call.arguments += piece.arguments;
    for (std::size_t j = 0; j < piece.params_len; ++j) {
      const CFilterToolParameter& param = piece.params[j];
      if (!call.params.empty() && call.params.back().first == param.name)
        call.params.back().second += param.value_delta;
      else
        call.params.emplace_back(param.name, param.value_delta);
    }
  }
  for (std::size_t i = 0; i < r.citations_len; ++i) {
    const CFilterCitation& c = r.citations[i];
    JoinedCitation citation{c.start_index, c.end_index, c.text, {}, c.is_thinking};
    for (std::size_t j = 0; j < c.sources_len; ++j) {
      const CSource& s = c.sources[j];
      citation.sources.emplace_back(
          s.tool_call_index,
          std::vector<std::size_t>(s.tool_result_indices,
                                   s.tool_result_indices + s.tool_result_indices_len));
    }
    joined.citations.push_back(std::move(citation));
  }
  for (std::size_t i = 0; i < r.search_queries_len; ++i)
    joined.search_queries[r.search_queries[i].index] += r.search_queries[i].text;
}

// Checks one call's tree, folds it in and releases it; returns whether its record was empty.
inline bool take_call(JoinedStream& joined, CFilterResult* call) {
  check_filter_result(call);
  const bool empty = record_is_empty(*call->result);
  join_record(joined, *call->result);
  tarvo_aggregated_result_free(call);
  return empty;
}

}  // namespace vt::fuzz
