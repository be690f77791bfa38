// The rules every result tree of the C face keeps: texts that may not be NULL are not, every array
// holds exactly as many elements as its count says and is NULL exactly when the count is 0, and
// exactly one of a result's two halves is set. Under AddressSanitizer each block is also checked
// to be an allocation of its own, exactly as large as its count or its text says.
#pragma once

#include <cstddef>
#include <cstring>

#include "fuzz_check.h"
#include "varrow_tarvo.h"

#if defined(__SANITIZE_ADDRESS__)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC 12 ships the runtime's allocator queries without their header.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif
#endif

namespace vt::fuzz {

// The block at `block` is one allocation of exactly `size` bytes.
inline bool block_has_size(const void* block, std::size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_ownership(block) && __sanitizer_get_allocated_size(block) == size;
#else
  (void)block;
  (void)size;
  return true;
#endif
}

inline void check_text(const char* text, std::string_view what) {
  require(text != nullptr, what);
  require(block_has_size(text, std::strlen(text) + 1), what);
}

inline void check_optional_text(const char* text, std::string_view what) {
  if (text != nullptr)
    check_text(text, what);
}

template <class Record>
void check_array(const Record* array, std::size_t count, std::string_view what) {
  require((array == nullptr) == (count == 0), what);
  if (array != nullptr)
    require(block_has_size(array, count * sizeof(Record)), what);
}

inline void check_citations(const CFilterCitation* citations, std::size_t count) {
  check_array(citations, count, "citations array");
  for (std::size_t i = 0; i < count; ++i) {
    const CFilterCitation& citation = citations[i];
    check_text(citation.text, "citation text");
    require(citation.start_index <= citation.end_index, "citation start after its end");
    check_array(citation.sources, citation.sources_len, "citation sources");
    for (std::size_t j = 0; j < citation.sources_len; ++j) {
      const CSource& source = citation.sources[j];
      check_array(source.tool_result_indices, source.tool_result_indices_len,
                  "source result indices");
    }
  }
}

inline void check_aggregated(const CFilterAggregatedResult& result) {
  check_optional_text(result.content, "content");
  check_optional_text(result.reasoning, "reasoning");
  check_array(result.tool_calls, result.tool_calls_len, "tool calls");
  for (std::size_t i = 0; i < result.tool_calls_len; ++i) {
    const CAccumulatedToolCall& call = result.tool_calls[i];
    require(i == 0 || result.tool_calls[i - 1].index < call.index, "tool calls ascend by index");
    check_text(call.id, "tool call id");
    check_text(call.name, "tool call name");
    check_text(call.arguments, "tool call arguments");
    check_array(call.params, call.params_len, "tool call params");
    for (std::size_t j = 0; j < call.params_len; ++j) {
      check_text(call.params[j].name, "param name");
      check_text(call.params[j].value_delta, "param value");
    }
  }
  check_citations(result.citations, result.citations_len);
  check_array(result.search_queries, result.search_queries_len, "search queries");
  for (std::size_t i = 0; i < result.search_queries_len; ++i)
    check_text(result.search_queries[i].text, "search query text");
}

// A parser call's tree; the call must not have failed.
inline void check_filter_result(const CFilterResult* result) {
  require(result != nullptr, "parser result");
  require(block_has_size(result, sizeof *result), "parser result block");
  require(result->error == nullptr, "parser call failed");
  require(result->result != nullptr, "parser result record");
  require(block_has_size(result->result, sizeof *result->result), "parser record block");
  check_aggregated(*result->result);
}

inline void check_vision_result(const CVisionGenerationResult* result) {
  require(result != nullptr, "vision result");
  require((result->generation == nullptr) != (result->error == nullptr), "vision result halves");
  check_optional_text(result->error, "vision error");
  if (result->generation == nullptr)
    return;
  const CVisionGeneration& generation = *result->generation;
  check_array(generation.segments, generation.segments_len, "vision segments");
  for (std::size_t i = 0; i < generation.segments_len; ++i) {
    const CVisionSegment& segment = generation.segments[i];
    require(segment.kind == 0 || segment.kind == 1, "vision segment kind");
    if (segment.kind == 0) {
      check_text(segment.text, "vision text segment");
      require(segment.element == nullptr, "vision text segment without element");
      continue;
    }
    require(segment.text == nullptr, "vision element segment without text");
    require(segment.element != nullptr, "vision element");
    const CVisionElement& element = *segment.element;
    check_text(element.type, "vision element type");
    if (element.bbox != nullptr)
      require(block_has_size(element.bbox, sizeof *element.bbox), "vision bbox block");
    check_optional_text(element.description, "vision description");
    check_optional_text(element.title, "vision title");
    check_optional_text(element.html, "vision html");
  }
}

inline void check_render_result(const CRenderResult* result) {
  require(result != nullptr, "render result");
  require((result->text == nullptr) != (result->error == nullptr), "render result halves");
  check_optional_text(result->text, "render text");
  check_optional_text(result->error, "render error");
}

}  // namespace vt::fuzz
