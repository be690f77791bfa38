/* Helpers of the C parser tests: a stream's results joined over its calls, every tree released. */
#ifndef TARVO_TESTS_STREAM_JOIN_H
#define TARVO_TESTS_STREAM_JOIN_H

#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "varrow_tarvo.h"

/* COUNT works only on true arrays; given a pointer, it would give a wrong count. */
#define COUNT(array) (sizeof(array) / sizeof((array)[0]))

/* What a stream produced, joined over its calls. */
typedef struct Joined {
  /* Each field is a fixed buffer. append cuts overlong input silently, so an oversized join shows
     up as a shorter text that fails its comparison. */
  char content[512];
  char reasoning[512];
  char tool_names[128];
  char tool_arguments[256];
  char params[256]; /* name=value_delta pieces, one ';' after each */
  char search_queries[128];
  size_t tool_calls;
  size_t citations;
  size_t empty_records; /* calls whose record had every field NULL and 0 */
} Joined;

/* out must already be NUL-terminated. Room is capacity - strlen(out) - 1. For example, capacity 8
   holding "abc" takes 4 more characters, and a full buffer takes none. */
static inline void append(char* out, size_t capacity, const char* text) {
  if (text != NULL)
    strncat(out, text, capacity - strlen(out) - 1);
}

/* A record counts as empty only when all eight fields are unset. */
static inline bool record_is_empty(const CFilterAggregatedResult* r) {
  return r->content == NULL && r->reasoning == NULL && r->tool_calls == NULL &&
         r->tool_calls_len == 0 && r->citations == NULL && r->citations_len == 0 &&
         r->search_queries == NULL && r->search_queries_len == 0;
}

/* Joins one call's record and releases it; a call must succeed. */
static inline void join(Joined* joined, CFilterResult* call) {
  /* A NULL call is recorded as a failure, and there is nothing to free. */
  CHECK(call != NULL);
  if (call == NULL)
    return;
  CHECK(call->error == NULL);
  CHECK(call->result != NULL);
  if (call->result != NULL) {
    const CFilterAggregatedResult* r = call->result;
    if (record_is_empty(r))
      ++joined->empty_records;
    append(joined->content, sizeof joined->content, r->content);
    append(joined->reasoning, sizeof joined->reasoning, r->reasoning);
    /* The pointer and its length must agree: NULL exactly when the length is 0. */
    CHECK((r->tool_calls == NULL) == (r->tool_calls_len == 0));
    for (size_t i = 0; i < r->tool_calls_len; ++i) {
      const CAccumulatedToolCall* call_piece = &r->tool_calls[i];
      CHECK(call_piece->id != NULL && call_piece->name != NULL && call_piece->arguments != NULL);
      CHECK((call_piece->params == NULL) == (call_piece->params_len == 0));
      /* tool_calls becomes the highest index + 1, not the number of pieces, because one call
         spread over several records repeats its index. For example, indices 0, 0, 1 give 2. */
      if (call_piece->index + 1 > joined->tool_calls)
        joined->tool_calls = call_piece->index + 1;
      /* Pieces are joined with no separator, so "web_search" then "f" gives "web_searchf". */
      append(joined->tool_names, sizeof joined->tool_names, call_piece->name);
      append(joined->tool_arguments, sizeof joined->tool_arguments, call_piece->arguments);
      for (size_t j = 0; j < call_piece->params_len; ++j) {
        append(joined->params, sizeof joined->params, call_piece->params[j].name);
        append(joined->params, sizeof joined->params, "=");
        append(joined->params, sizeof joined->params, call_piece->params[j].value_delta);
        append(joined->params, sizeof joined->params, ";");
      }
    }
    CHECK((r->citations == NULL) == (r->citations_len == 0));
    /* Citations are only counted; their contents are not checked here. */
    joined->citations += r->citations_len;
    CHECK((r->search_queries == NULL) == (r->search_queries_len == 0));
    for (size_t i = 0; i < r->search_queries_len; ++i) {
      CHECK(r->search_queries[i].text != NULL);
      append(joined->search_queries, sizeof joined->search_queries, r->search_queries[i].text);
      append(joined->search_queries, sizeof joined->search_queries, ";");
    }
  }
  /* The record is released even when it carried an error. */
  tarvo_aggregated_result_free(call);
}

/* Streams the tokens through a new parser from the options, flushes, and frees the parser. */
static inline Joined run_stream(const FilterOptions* options, const char* const* tokens,
                                size_t count) {
  /* Zeroing makes every buffer an empty string, which append needs. */
  Joined joined;
  memset(&joined, 0, sizeof joined);
  FilterImpl* parser = tarvo_filter_new(options);
  for (size_t i = 0; i < count; ++i)
    join(&joined, tarvo_filter_write_decoded(parser, tokens[i]));
  /* The flush comes after every token, and its record is joined like any write. */
  join(&joined, tarvo_filter_flush_partials(parser));
  tarvo_filter_free(parser);
  return joined;
}

/* Content of one write on a parser, released at once. */
static inline void check_write(FilterImpl* parser, const char* token,
                               const char* expected_content) {
  Joined joined;
  memset(&joined, 0, sizeof joined);
  join(&joined, tarvo_filter_write_decoded(parser, token));
  /* A NULL expectation means this write must give exactly one empty record. */
  if (expected_content == NULL) {
    CHECK(joined.empty_records == 1);
  } else {
    CHECK_TEXT(joined.content, expected_content);
  }
}

#endif /* TARVO_TESTS_STREAM_JOIN_H */
