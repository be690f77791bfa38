#include "capi/parser_result.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "capi/boundary.h"

namespace vt::capi {
namespace {

using parsing::AccumulatedToolCall;
using parsing::FilterCitation;
using parsing::FilterToolParameter;
using parsing::SearchQueryDelta;

struct AggregatedResultDeleter {
  void operator()(CFilterAggregatedResult* result) const noexcept {
    free_aggregated_result(result);
  }
};
using OwnedAggregatedResult = std::unique_ptr<CFilterAggregatedResult, AggregatedResultDeleter>;

char* optional_text(const std::optional<std::string>& text, std::string_view what) {
  return text ? new_c_text_checked(*text, what) : nullptr;
}

// Arrays are allocated zero-filled and their counts set before the elements are filled, so a
// conversion that stops half-way leaves a tree the release function can walk.
void convert_params(const std::vector<FilterToolParameter>& params, CAccumulatedToolCall& out) {
  out.params = new_c_array<CFilterToolParameter>(params.size());
  out.params_len = params.size();
  for (std::size_t i = 0; i < params.size(); ++i) {
    out.params[i].name = new_c_text_checked(params[i].name, "tool parameter name");
    out.params[i].value_delta = new_c_text_checked(params[i].value_delta, "tool parameter value");
  }
}

void convert_tool_calls(const std::vector<AccumulatedToolCall>& calls,
                        CFilterAggregatedResult& out) {
  out.tool_calls = new_c_array<CAccumulatedToolCall>(calls.size());
  out.tool_calls_len = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    CAccumulatedToolCall& call = out.tool_calls[i];
    call.index = calls[i].index;
    call.id = new_c_text_checked(calls[i].id, "tool call id");
    call.name = new_c_text_checked(calls[i].name, "tool call name");
    call.arguments = new_c_text_checked(calls[i].arguments, "tool call arguments");
    convert_params(calls[i].processed_params, call);
  }
}

void convert_sources(const std::vector<model::Source>& sources, CFilterCitation& out) {
  out.sources = new_c_array<CSource>(sources.size());
  out.sources_len = sources.size();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::vector<std::uint64_t>& indices = sources[i].tool_result_indices;
    CSource& source = out.sources[i];
    source.tool_call_index = sources[i].tool_call_index;
    source.tool_result_indices = new_c_array<size_t>(indices.size());
    source.tool_result_indices_len = indices.size();
    for (std::size_t j = 0; j < indices.size(); ++j)
      source.tool_result_indices[j] = indices[j];
  }
}

void convert_citations(const std::vector<FilterCitation>& citations, CFilterAggregatedResult& out) {
  out.citations = new_c_array<CFilterCitation>(citations.size());
  out.citations_len = citations.size();
  for (std::size_t i = 0; i < citations.size(); ++i) {
    CFilterCitation& citation = out.citations[i];
    citation.start_index = citations[i].start_index;
    citation.end_index = citations[i].end_index;
    citation.is_thinking = citations[i].is_thinking;
    citation.text = new_c_text_checked(citations[i].text, "citation text");
    convert_sources(citations[i].sources, citation);
  }
}

void convert_search_queries(const std::vector<SearchQueryDelta>& queries,
                            CFilterAggregatedResult& out) {
  out.search_queries = new_c_array<CSearchQueryDelta>(queries.size());
  out.search_queries_len = queries.size();
  for (std::size_t i = 0; i < queries.size(); ++i) {
    out.search_queries[i].index = queries[i].index;
    out.search_queries[i].text = new_c_text_checked(queries[i].text, "search query text");
  }
}

// Frees an array only when it was allocated, that is when its count is non-zero.
template <class Record>
void free_array(Record* array, std::size_t count) {
  if (array != nullptr && count != 0)
    std::free(array);
}

}  // namespace

CFilterAggregatedResult* convert_aggregated_to_c(parsing::FilterAggregatedResult result) {
  OwnedAggregatedResult out(new_c_record<CFilterAggregatedResult>());
  out->content = optional_text(result.content, "content");
  out->reasoning = optional_text(result.reasoning, "reasoning");
  convert_tool_calls(result.tool_calls, *out);
  convert_citations(result.citations, *out);
  convert_search_queries(result.search_queries, *out);
  return out.release();
}

void free_aggregated_result(CFilterAggregatedResult* result) noexcept {
  if (result == nullptr)
    return;
  std::free(result->content);
  std::free(result->reasoning);
  for (std::size_t i = 0; result->tool_calls != nullptr && i < result->tool_calls_len; ++i) {
    CAccumulatedToolCall& call = result->tool_calls[i];
    std::free(call.id);
    std::free(call.name);
    std::free(call.arguments);
    for (std::size_t j = 0; call.params != nullptr && j < call.params_len; ++j) {
      std::free(call.params[j].name);
      std::free(call.params[j].value_delta);
    }
    free_array(call.params, call.params_len);
  }
  free_array(result->tool_calls, result->tool_calls_len);
  for (std::size_t i = 0; result->citations != nullptr && i < result->citations_len; ++i) {
    CFilterCitation& citation = result->citations[i];
    std::free(citation.text);
    for (std::size_t j = 0; citation.sources != nullptr && j < citation.sources_len; ++j) {
      free_array(citation.sources[j].tool_result_indices,
                 citation.sources[j].tool_result_indices_len);
    }
    free_array(citation.sources, citation.sources_len);
  }
  free_array(result->citations, result->citations_len);
  for (std::size_t i = 0; result->search_queries != nullptr && i < result->search_queries_len;
       ++i) {
    std::free(result->search_queries[i].text);
  }
  free_array(result->search_queries, result->search_queries_len);
  std::free(result);
}

CFilterResult* new_filter_result(std::expected<CFilterAggregatedResult*, std::string> outcome) {
  CFilterResult* record = new_c_record<CFilterResult>();
  if (outcome) {
    record->result = *outcome;
  } else {
    record->error = new_c_text(outcome.error());
  }
  return record;
}

}  // namespace vt::capi
