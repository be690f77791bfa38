// A core result folded into the record the C streams are joined into, so that the two compare.
#pragma once

#include "c_stream.h"
#include "parsing/output.h"

namespace vt::fuzz {

// Folds a core result into the shape join_record builds, so that operator== can compare core and C
// streams. A missing content or reasoning becomes "", as NULL appends nothing in the C join.
// Unlike join_record, a second call with the same index overwrites id, name and arguments instead
// of appending to them, and params are appended without merging runs.
inline JoinedStream join_core(const parsing::FilterAggregatedResult& result) {
  JoinedStream joined;
  joined.content = result.content.value_or("");
  joined.reasoning = result.reasoning.value_or("");
  for (const parsing::AccumulatedToolCall& call : result.tool_calls) {
    JoinedToolCall& out = joined.tool_calls[call.index];
    out.id = call.id;
    out.name = call.name;
    out.arguments = call.arguments;
    for (const parsing::FilterToolParameter& param : call.processed_params)
      out.params.emplace_back(param.name, param.value_delta);
  }
  for (const parsing::FilterCitation& citation : result.citations) {
    JoinedCitation out{
        citation.start_index, citation.end_index, citation.text, {}, citation.is_thinking};
    for (const parsing::Source& source : citation.sources)
      out.sources.emplace_back(source.tool_call_index,
                               std::vector<std::size_t>(source.tool_result_indices.begin(),
                                                        source.tool_result_indices.end()));
    joined.citations.push_back(std::move(out));
  }
  for (const parsing::SearchQueryDelta& piece : result.search_queries)
    joined.search_queries[piece.index] += piece.text;
  return joined;
}

}  // namespace vt::fuzz
