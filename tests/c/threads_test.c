/* Parsers on several threads at once, and result trees released on another thread than the one
 * that made them, also after that thread has ended. */
#include <string.h>
#include <threads.h>

#include "check.h"
#include "varrow_tarvo.h"

enum { kThreads = 4, kTokens = 200 };

typedef struct Work {
  CFilterResult* kept; /* one tree handed back to the main thread */
  bool ok;
} Work;

static int stream_on_thread(void* argument) {
  Work* work = argument;
  FilterImpl* parser = tarvo_filter_new(NULL);
  work->ok = true;
  for (int i = 0; i < kTokens; ++i) {
    CFilterResult* result = tarvo_filter_write_decoded(parser, "token ");
    work->ok = work->ok && result->result != NULL && strcmp(result->result->content, "token ") == 0;
    tarvo_aggregated_result_free(result);
  }
  work->kept = tarvo_filter_write_decoded(parser, "kept");
  tarvo_filter_free(parser);
  return 0;
}

int main(void) {
  thrd_t threads[kThreads];
  Work work[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    CHECK(thrd_create(&threads[i], stream_on_thread, &work[i]) == thrd_success);
  }
  for (int i = 0; i < kThreads; ++i) {
    CHECK(thrd_join(threads[i], NULL) == thrd_success);
    CHECK(work[i].ok);
    CHECK(work[i].kept != NULL && work[i].kept->result != NULL);
    if (work[i].kept != NULL && work[i].kept->result != NULL) {
      CHECK_TEXT(work[i].kept->result->content, "kept");
    }
    tarvo_aggregated_result_free(work[i].kept);
  }
  return check_report();
}
