/* Streams a canned format-4 generation through the C interface, token by token, and prints what
 * each call returns. */
#include <stdio.h>

#include "varrow_tarvo.h"

static void print_result(const char* call, const CFilterResult* result) {
  printf("%s\n", call);
  if (result->error != NULL) {
    printf("  error: %s\n", result->error);
    return;
  }
  const CFilterAggregatedResult* r = result->result;
  if (r->reasoning != NULL)
    printf("  reasoning: \"%s\"\n", r->reasoning);
  if (r->content != NULL)
    printf("  content: \"%s\"\n", r->content);
  for (size_t i = 0; i < r->citations_len; ++i) {
    const CFilterCitation* citation = &r->citations[i];
    printf("  citation [%zu, %zu) \"%s\"%s, sources:", citation->start_index, citation->end_index,
           citation->text, citation->is_thinking ? " in reasoning" : "");
    for (size_t j = 0; j < citation->sources_len; ++j) {
      const CSource* source = &citation->sources[j];
      printf(" tool call %zu results", source->tool_call_index);
      for (size_t k = 0; k < source->tool_result_indices_len; ++k) {
        printf(" %zu", source->tool_result_indices[k]);
      }
      printf(";");
    }
    printf("\n");
  }
  for (size_t i = 0; i < r->tool_calls_len; ++i) {
    const CAccumulatedToolCall* call_piece = &r->tool_calls[i];
    printf("  tool call %zu: id \"%s\", name \"%s\", arguments \"%s\"\n", call_piece->index,
           call_piece->id, call_piece->name, call_piece->arguments);
  }
}

int main(void) {
  static const char* const tokens[] = {"<|START_THINKING|>",
                                       "I should ",
                                       "check the ",
                                       "tide tables.",
                                       "<|END_THINKING|>",
                                       "<|START_ACTION|>",
                                       "[{\"tool_call_id\": \"0\", ",
                                       "\"tool_name\": \"tides\", ",
                                       "\"parameters\": {\"port\": \"Brest\"}}]",
                                       "<|END_ACTION|>",
                                       "<|START_RESPONSE|>",
                                       "High tide is ",
                                       "<zq>at 6:40",
                                       "</zq: 0:[1]>",
                                       " today.",
                                       "<|END_RESPONSE|>"};

  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_vtx4(options);
  FilterImpl* parser = tarvo_filter_new(options);
  tarvo_filter_options_free(options); /* the parser keeps its own copy */

  for (size_t i = 0; i < sizeof tokens / sizeof tokens[0]; ++i) {
    CFilterResult* result = tarvo_filter_write_decoded(parser, tokens[i]);
    char call[160];
    snprintf(call, sizeof call, "write \"%s\"", tokens[i]);
    print_result(call, result);
    tarvo_aggregated_result_free(result);
  }
  CFilterResult* result = tarvo_filter_flush_partials(parser);
  print_result("flush", result);
  tarvo_aggregated_result_free(result);
  tarvo_filter_free(parser);
  return 0;
}
