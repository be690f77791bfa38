/* Renders the format-4 prompt of a small conversation through the C interface, then streams a
 * canned generation for it, token by token, and prints what each call returns. */
#include <stdio.h>

#include "varrow_tarvo.h"

/* On an error it prints only the message and returns. Otherwise it prints each field of the
   aggregated record that is set: a NULL reasoning or content is skipped, each citation's range is
   half-open, and each source lists its tool call index followed by its result indices. */
static void print_result(const char* call, const CFilterResult* result) {
  printf("%s\n", call);
  if (result->error != NULL) {
    printf("  error: %s\n", result->error);
    return;
  }
  /* The aggregated record is read only after the error check above. */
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

/* The conversation: a user question and one tool the model may call. Every record belongs to the
 * caller; the library only reads it during the call. */
static int render_prompt(void) {
  const CContent question[] = {{.type = 1, .text = "When is high tide in Brest today?"}};
  const CMessage messages[] = {{.role = 2, .content = question, .content_len = 1}};
  const CTool tools[] = {{"tides", "Tide times for a port",
                          "{\"type\": \"object\", \"properties\": {\"port\": {\"type\": "
                          "\"string\"}}, \"required\": [\"port\"]}"}};
  /* Fields not named here are zero or NULL by the rules of designated initializers. */
  const CRenderVtx4Options options = {
      .messages = messages,
      .messages_len = 1,
      .template = "", /* empty: the built-in format-4 template */
      .template_jinja = "",
      .dev_instruction = "Answer in one sentence.",
      .available_tools = tools,
      .available_tools_len = 1,
  };
  CRenderResult* rendered = tarvo_render_vtx4(&options);
  if (rendered->error != NULL) {
    printf("render error: %s\n", rendered->error);
  } else {
    printf("prompt:\n%s\n\n", rendered->text);
  }
  /* The status is taken before the free, because the record must not be read after it is released. */
  const int status = rendered->error == NULL ? 0 : 1;
  tarvo_render_result_free(rendered);
  return status;
}

int main(void) {
  if (render_prompt() != 0)
    return 1;

  /* The cuts fall where a streamed model might put them: the tool call's JSON spans three writes,
     and the citation's opening and closing tags arrive in different writes, so the parser has to
     hold partial markup across calls. */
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

  /* The count comes from the array itself, 16 tokens, so tokens can be added or removed without
     touching the loop. */
  for (size_t i = 0; i < sizeof tokens / sizeof tokens[0]; ++i) {
    CFilterResult* result = tarvo_filter_write_decoded(parser, tokens[i]);
    char call[160];
    /* snprintf truncates a label longer than the 160-byte buffer instead of overrunning it; the
       longest token here fits easily. */
    snprintf(call, sizeof call, "write \"%s\"", tokens[i]);
    print_result(call, result);
    /* Each write's result is released before the next write, so only one result is alive at a
       time. */
    tarvo_aggregated_result_free(result);
  }
  /* The flush, after the last token, returns whatever the parser still holds back, and it is freed
     the same way as a write's result. */
  CFilterResult* result = tarvo_filter_flush_partials(parser);
  print_result("flush", result);
  tarvo_aggregated_result_free(result);
  tarvo_filter_free(parser);
  return 0;
}
