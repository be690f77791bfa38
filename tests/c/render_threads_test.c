/* Eight threads at once, each rendering its own conversation and streaming through its own
 * parser: every render of a thread gives the same prompt, holding that thread's own words. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>

#include "check.h"
#include "varrow_tarvo.h"

/* kThreads workers run at once. Each does one first render and then up to kRounds further
   render-and-stream rounds. */
enum { kThreads = 8, kRounds = 40 };

/* Each thread reads and writes only its own Work. Main reads ok only after thrd_join. */
typedef struct Work {
  /* 64 bytes easily holds the longest question, "When is the tide at port 7?". */
  char question[64];
  bool ok;
} Work;

/* The arrays live on this stack frame, and the options point into them. The question's pointer
   becomes the first message's text, so each thread's prompt holds its own words. */
static CRenderResult* render(const char* question) {
  const CContent asked[] = {{.type = 1, .text = question}};
  const CToolCall calls[] = {{"call_1", "lookup", "{\"q\": \"tides\"}"}};
  const CContent found[] = {{.type = 4, .document = "{\"tide\": \"06:40\"}"}};
  const CMessage messages[] = {
      {.role = 2, .content = asked, .content_len = 1},
      {.role = 3, .tool_calls = calls, .tool_calls_len = 1},
      {.role = 4, .content = found, .content_len = 1, .tool_call_id = "call_1"},
  };
  const CTool tools[] = {{"lookup", "Looks things up", "{\"type\": \"object\"}"}};
  const CRenderVtx4Options options = {.messages = messages,
                                      .messages_len = 3,
                                      .template = "",
                                      .template_jinja = "",
                                      .available_tools = tools,
                                      .available_tools_len = 1};
  return tarvo_render_vtx4(&options);
}

/* A write succeeds only if its whole content equals the word exactly. The result tree is freed
   whether or not the check passed. */
static bool stream_answer(FilterImpl* parser, const char* word) {
  CFilterResult* result = tarvo_filter_write_decoded(parser, word);
  bool ok = result != NULL && result->result != NULL && result->result->content != NULL &&
            strcmp(result->result->content, word) == 0;
  tarvo_aggregated_result_free(result);
  return ok;
}

/* The options are freed right after tarvo_filter_new, so the parser must not depend on them after
   it is created. */
static int work_on_thread(void* argument) {
  Work* work = argument;
  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_vtx4(options);
  FilterImpl* parser = tarvo_filter_new(options);
  tarvo_filter_options_free(options);
  CRenderResult* first = render(work->question);
  work->ok = first->text != NULL && strstr(first->text, work->question) != NULL;
  /* The result of this opening write is discarded. Only the writes after it are expected to return
     the word as content. */
  CFilterResult* opened = tarvo_filter_write_decoded(parser, "<|START_RESPONSE|>");
  tarvo_aggregated_result_free(opened);
  /* The loop stops at the first failing round, so ok keeps that round's failure. */
  for (int round = 0; round < kRounds && work->ok; ++round) {
    CRenderResult* again = render(work->question);
    /* Every later render must equal the first one byte for byte. */
    work->ok = again->text != NULL && strcmp(again->text, first->text) == 0;
    tarvo_render_result_free(again);
    work->ok = work->ok && stream_answer(parser, work->question);
  }
  tarvo_render_result_free(first);
  tarvo_filter_free(parser);
  return 0;
}

int main(void) {
  /* The library's shared constants are built on first use, once; helgrind cannot see the ordering
   * that gives, so one thread renders and parses before the others start. */
  Work warm_up = {"Is the harbour open?", false};
  work_on_thread(&warm_up);
  CHECK(warm_up.ok);

  thrd_t threads[kThreads];
  Work work[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    /* For example, i = 3 gives "When is the tide at port 3?", so each thread's prompt is distinct. */
    snprintf(work[i].question, sizeof work[i].question, "When is the tide at port %d?", i);
    CHECK(thrd_create(&threads[i], work_on_thread, &work[i]) == thrd_success);
  }
  for (int i = 0; i < kThreads; ++i) {
    /* The join comes before ok is read, because only then has the thread finished writing it. */
    CHECK(thrd_join(threads[i], NULL) == thrd_success);
    CHECK(work[i].ok);
  }
  return check_report();
}
