/*
 * Turns the core's aggregated parser result into a C tree of zero-filled records, arrays and
 * NUL-terminated texts, all taken through the per-thread block cache, and frees such trees. The
 * convert functions fill one level at a time while an OwnedAggregatedResult holds the root, so a
 * NUL found midway throws and the deleter releases whatever was built. new_filter_result wraps
 * either the finished tree or an error text in a CFilterResult, and free_filter_result walks the
 * same shape back, giving each block the size it was asked for so the cache sees matching sizes.
 */
#include "capi/parser_result.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "capi/block_cache.h"
#include "capi/boundary.h"

namespace vt::capi {
namespace {

using parsing::AccumulatedToolCall;
using parsing::FilterCitation;
using parsing::FilterToolParameter;
using parsing::SearchQueryDelta;

// Every allocation of a parser tree goes through the block cache; the release side knows each
// block's size from the record type, the array count or the text's length.

template <class Record>
Record* new_array(std::size_t count) {
  // The block is raw memory with no constructor run, which only fits trivially copyable records.
  static_assert(std::is_trivially_copyable_v<Record>);
  // A count of 0 yields NULL with no allocation, which is why release_array ignores a zero count.
  if (count == 0)
    return nullptr;
  // With a 24-byte record, a count of 3 asks for 72 bytes, above kSmallBlockSize, so the block
  // bypasses the cache; a count of 2 asks for 48 and goes through it.
  void* block = allocate_block(count * sizeof(Record));
  std::memset(block, 0, count * sizeof(Record));
  return static_cast<Record*>(block);
}

template <class Record>
Record* new_record() {
  return new_array<Record>(1);
}

template <class Record>
void release_array(Record* array, std::size_t count) noexcept {
  // Only an array with a non-zero count was allocated.
  if (array != nullptr && count != 0)
    release_block(array, count * sizeof(Record));
}

char* new_text(std::string_view text) {
  // Sized exactly text.size() + 1, which release_text recomputes through strlen: a 5-byte text
  // asks for 6 bytes on both sides.
  char* copy = static_cast<char*>(allocate_block(text.size() + 1));
  if (!text.empty())
    std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

char* new_text_checked(std::string_view text, std::string_view what) {
  // All texts inside a tree come through here; only new_filter_result's error text uses new_text
  // directly.
  require_no_nul(text, what);
  return new_text(text);
}

// Texts hold no NUL before their end, so the length gives back the size allocated.
void release_text(char* text) noexcept {
  if (text != nullptr)
    release_block(text, std::strlen(text) + 1);
}

// Children are freed before the arrays that hold them and the root last, since each level is read
// through its parent; the null checks on the arrays let it walk a tree abandoned part-way or one
// with empty arrays.
void release_aggregated(CFilterAggregatedResult* result) noexcept {
  if (result == nullptr)
    return;
  release_text(result->content);
  release_text(result->reasoning);
  for (std::size_t i = 0; result->tool_calls != nullptr && i < result->tool_calls_len; ++i) {
    CAccumulatedToolCall& call = result->tool_calls[i];
    release_text(call.id);
    release_text(call.name);
    release_text(call.arguments);
    for (std::size_t j = 0; call.params != nullptr && j < call.params_len; ++j) {
      release_text(call.params[j].name);
      release_text(call.params[j].value_delta);
    }
    release_array(call.params, call.params_len);
  }
  release_array(result->tool_calls, result->tool_calls_len);
  for (std::size_t i = 0; result->citations != nullptr && i < result->citations_len; ++i) {
    CFilterCitation& citation = result->citations[i];
    release_text(citation.text);
    for (std::size_t j = 0; citation.sources != nullptr && j < citation.sources_len; ++j) {
      release_array(citation.sources[j].tool_result_indices,
                    citation.sources[j].tool_result_indices_len);
    }
    release_array(citation.sources, citation.sources_len);
  }
  release_array(result->citations, result->citations_len);
  for (std::size_t i = 0; result->search_queries != nullptr && i < result->search_queries_len;
       ++i) {
    release_text(result->search_queries[i].text);
  }
  release_array(result->search_queries, result->search_queries_len);
  // The root came from new_record, so its size is one record.
  release_array(result, 1);
}

struct AggregatedResultDeleter {
  void operator()(CFilterAggregatedResult* result) const noexcept { release_aggregated(result); }
};
using OwnedAggregatedResult = std::unique_ptr<CFilterAggregatedResult, AggregatedResultDeleter>;

char* optional_text(const std::optional<std::string>& text, std::string_view what) {
  // An absent value stays NULL in the C record, which keeps it apart from a present empty text.
  return text ? new_text_checked(*text, what) : nullptr;
}

// Arrays are allocated zero-filled and their counts set before the elements are filled, so a
// conversion that stops half-way leaves a tree the release function can walk.
void convert_params(const std::vector<FilterToolParameter>& params, CAccumulatedToolCall& out) {
  out.params = new_array<CFilterToolParameter>(params.size());
  out.params_len = params.size();
  for (std::size_t i = 0; i < params.size(); ++i) {
    out.params[i].name = new_text_checked(params[i].name, "tool parameter name");
    out.params[i].value_delta = new_text_checked(params[i].value_delta, "tool parameter value");
  }
}

void convert_tool_calls(const std::vector<AccumulatedToolCall>& calls,
                        CFilterAggregatedResult& out) {
  out.tool_calls = new_array<CAccumulatedToolCall>(calls.size());
  out.tool_calls_len = calls.size();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    CAccumulatedToolCall& call = out.tool_calls[i];
    call.index = calls[i].index;
    call.id = new_text_checked(calls[i].id, "tool call id");
    call.name = new_text_checked(calls[i].name, "tool call name");
    call.arguments = new_text_checked(calls[i].arguments, "tool call arguments");
    // The parameters hang off a call already counted in tool_calls_len, so a throw inside still
    // leaves them reachable for release.
    convert_params(calls[i].processed_params, call);
  }
}

// The sources' document identifiers have no place in the C records and are dropped.
void convert_sources(const std::vector<model::Source>& sources, CFilterCitation& out) {
  out.sources = new_array<CSource>(sources.size());
  out.sources_len = sources.size();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::vector<std::uint64_t>& indices = sources[i].tool_result_indices;
    CSource& source = out.sources[i];
    source.tool_call_index = sources[i].tool_call_index;
    // Copied element by element because the C array holds size_t while the core holds uint64_t; an
    // empty list leaves the pointer NULL with a count of 0.
    source.tool_result_indices = new_array<size_t>(indices.size());
    source.tool_result_indices_len = indices.size();
    for (std::size_t j = 0; j < indices.size(); ++j)
      source.tool_result_indices[j] = indices[j];
  }
}

void convert_citations(const std::vector<FilterCitation>& citations, CFilterAggregatedResult& out) {
  out.citations = new_array<CFilterCitation>(citations.size());
  out.citations_len = citations.size();
  for (std::size_t i = 0; i < citations.size(); ++i) {
    CFilterCitation& citation = out.citations[i];
    citation.start_index = citations[i].start_index;
    citation.end_index = citations[i].end_index;
    citation.is_thinking = citations[i].is_thinking;
    citation.text = new_text_checked(citations[i].text, "citation text");
    // Sources are converted after the citation text, so a NUL in the text stops the conversion
    // before any source array exists.
    convert_sources(citations[i].sources, citation);
  }
}

void convert_search_queries(const std::vector<SearchQueryDelta>& queries,
                            CFilterAggregatedResult& out) {
  out.search_queries = new_array<CSearchQueryDelta>(queries.size());
  out.search_queries_len = queries.size();
  for (std::size_t i = 0; i < queries.size(); ++i) {
    out.search_queries[i].index = queries[i].index;
    out.search_queries[i].text = new_text_checked(queries[i].text, "search query text");
  }
}

}  // namespace

CFilterAggregatedResult* convert_aggregated_to_c(const parsing::FilterAggregatedResult& result) {
  // The root stays owned by the unique_ptr until release(): if any text check below throws, the
  // deleter frees the partial tree before the exception reaches run_guarded.
  OwnedAggregatedResult out(new_record<CFilterAggregatedResult>());
  out->content = optional_text(result.content, "content");
  out->reasoning = optional_text(result.reasoning, "reasoning");
  convert_tool_calls(result.tool_calls, *out);
  convert_citations(result.citations, *out);
  convert_search_queries(result.search_queries, *out);
  // Ownership passes to the caller, which gets it back through new_filter_result.
  return out.release();
}

CFilterResult* new_filter_result(std::expected<CFilterAggregatedResult*, std::string> outcome) {
  // Zero-filled, so exactly one of result and error is set below and the other stays NULL.
  CFilterResult* record = new_record<CFilterResult>();
  if (outcome) {
    record->result = *outcome;
  } else {
    // On failure the record owns only this text; no tree exists to attach.
    record->error = new_text(outcome.error());
  }
  return record;
}

// Frees what tarvo_aggregated_result_free receives; the error text and the tree are released
// before the record that points to them.
void free_filter_result(CFilterResult* result) noexcept {
  if (result == nullptr)
    return;
  release_text(result->error);
  release_aggregated(result->result);
  release_array(result, 1);
}

}  // namespace vt::capi
