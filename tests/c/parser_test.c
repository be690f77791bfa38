/* The parser functions of the C interface: options handle, builders, parser handle, results. */
#include <string.h>

#include "check.h"
#include "stream_join.h"
#include "varrow_tarvo.h"

/* Every free and builder call must accept NULL and do nothing. The parser calls return NULL for a
   NULL parser or a NULL token. */
static void test_null_arguments_are_ignored(void) {
  tarvo_filter_options_free(NULL);
  tarvo_filter_free(NULL);
  tarvo_aggregated_result_free(NULL);
  tarvo_filter_options_vtx3(NULL);
  tarvo_filter_options_vtx4(NULL);
  tarvo_filter_options_vtx5(NULL);
  tarvo_filter_options_handle_rag(NULL);
  tarvo_filter_options_handle_multi_hop(NULL);
  tarvo_filter_options_handle_search_query(NULL);
  tarvo_filter_options_with_chunk_size(NULL, 3);
  tarvo_filter_options_with_left_trimmed(NULL);
  tarvo_filter_options_with_right_trimmed(NULL);
  tarvo_filter_options_stream_tool_actions(NULL);
  tarvo_filter_options_stream_processed_params(NULL);
  tarvo_filter_options_stream_non_grounded_answer(NULL);
  tarvo_filter_options_zarn_decode_xml_text(NULL, false);
  tarvo_filter_options_zarn_nested_xml(NULL, true);
  const char* stops[] = {"x"};
  tarvo_filter_options_with_inclusive_stops(NULL, stops, 1);
  tarvo_filter_options_with_exclusive_stops(NULL, stops, 1);
  tarvo_filter_options_remove_token(NULL, "x");

  /* A NULL options pointer gives a default parser. */
  FilterImpl* parser = tarvo_filter_new(NULL);
  CHECK(tarvo_filter_write_decoded(NULL, "x") == NULL);
  CHECK(tarvo_filter_write_decoded(parser, NULL) == NULL);
  CHECK(tarvo_filter_flush_partials(NULL) == NULL);
  /* The NULL token left no trace in the parser. */
  check_write(parser, "ab", "ab");
  tarvo_filter_free(parser);

  /* A NULL token to remove and a NULL stop list change nothing. */
  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_with_exclusive_stops(options, stops, 1);
  tarvo_filter_options_with_exclusive_stops(options, NULL, 5);
  tarvo_filter_options_remove_token(options, NULL);
  const char* tokens[] = {"axb"};
  Joined joined = run_stream(options, tokens, COUNT(tokens));
  /* The exclusive stop x cuts the output before itself, so "axb" gives only "a". */
  CHECK_TEXT(joined.content, "a");
  tarvo_filter_options_free(options);
}

/* Default parsers, from NULL or from fresh options, pass every token through unchanged. */
static void test_default_parser_passes_tokens_through(void) {
  /* Includes two-byte UTF-8 and a "<|x" fragment. Without a preset, none of these is held back or
     changed. */
  const char* tokens[] = {"Hello", " wor", "ld\n", "\xC3\xA9t\xC3\xA9", "<|x"};
  FilterOptions* fresh = tarvo_filter_options_new();
  /* A NULL options pointer and fresh options must give the same pass-through. */
  const FilterOptions* sources[] = {NULL, fresh};
  for (size_t s = 0; s < COUNT(sources); ++s) {
    FilterImpl* parser = tarvo_filter_new(sources[s]);
    for (size_t i = 0; i < COUNT(tokens); ++i) {
      CFilterResult* call = tarvo_filter_write_decoded(parser, tokens[i]);
      /* Each write returns a record whose content equals the token and whose other fields are NULL
         or zero. */
      CHECK(call != NULL && call->error == NULL && call->result != NULL);
      CHECK_TEXT(call->result->content, tokens[i]);
      CHECK(call->result->reasoning == NULL);
      CHECK(call->result->tool_calls == NULL && call->result->tool_calls_len == 0);
      CHECK(call->result->citations == NULL && call->result->citations_len == 0);
      CHECK(call->result->search_queries == NULL && call->result->search_queries_len == 0);
      tarvo_aggregated_result_free(call);
    }
    /* An empty write and the flush give records with nothing in them. */
    CFilterResult* empty = tarvo_filter_write_decoded(parser, "");
    CFilterResult* flushed = tarvo_filter_flush_partials(parser);
    tarvo_filter_free(parser);
    /* Trees outlive their parser. */
    CHECK(empty->result != NULL && record_is_empty(empty->result));
    CHECK(flushed->result != NULL && record_is_empty(flushed->result));
    tarvo_aggregated_result_free(flushed);
    tarvo_aggregated_result_free(empty);
  }
  tarvo_filter_options_free(fresh);
}

static void test_tokens_are_decoded_leniently(void) {
  /* Each write is decoded on its own, with one U+FFFD per maximal ill-formed subpart. ED A0 80
     gives three, because A0 is outside the range allowed after ED, so each byte is its own
     subpart. */
  static const struct {
    const char* token;
    const char* content;
  } cases[] = {
      {"f\xFFo", "f\xEF\xBF\xBDo"},
      /* A character split over two calls arrives as two replacement characters. */
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xA9", "\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  FilterImpl* parser = tarvo_filter_new(NULL);
  for (size_t i = 0; i < COUNT(cases); ++i)
    check_write(parser, cases[i].token, cases[i].content);
  tarvo_filter_free(parser);
}

/* A possible start of a special token is held back: the record is there, with nothing in it. */
static void test_held_back_token_gives_empty_record(void) {
  FilterOptions* options = tarvo_filter_options_new();
  /* The vtx3 preset makes the parser watch for <|END_RESPONSE|>. */
  tarvo_filter_options_vtx3(options);
  FilterImpl* parser = tarvo_filter_new(options);
  tarvo_filter_options_free(options);
  check_write(parser, "Hello", "Hello");
  /* Text before a possible key waits with it. */
  check_write(parser, " x<|END_", NULL);
  /* The completed key is dropped and the held " x" is released. */
  check_write(parser, "RESPONSE|>", " x");
  /* Once the end token has passed, later writes give no content. */
  check_write(parser, "ignored", NULL);
  tarvo_filter_free(parser);
}

static void test_stop_lists(void) {
  const char* first[] = {"A"};
  /* The stop \xFF is decoded to U+FFFD, so it matches the replaced byte in "x\xFFy", which gives
     "x". */
  const char* second[] = {"STOP", "\xFF"};
  const char* none[] = {NULL};
  static const char* const tokens[] = {"A b ", "STOP c"};
  static const char* const tokens_fffd[] = {"x\xFFy"};

  /* The second call replaces the first list; stops are decoded leniently. */
  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_with_exclusive_stops(options, first, COUNT(first));
  tarvo_filter_options_with_exclusive_stops(options, second, COUNT(second));
  Joined joined = run_stream(options, tokens, COUNT(tokens));
  /* Only the second list applies: A no longer stops, and STOP cuts the output before itself. */
  CHECK_TEXT(joined.content, "A b ");
  joined = run_stream(options, tokens_fffd, COUNT(tokens_fffd));
  CHECK_TEXT(joined.content, "x");

  /* Inclusive: a NULL list keeps the stops, a non-NULL list of 0 empties them. */
  tarvo_filter_options_with_inclusive_stops(options, first, COUNT(first));
  /* A NULL list with count 2 is ignored, so A stays an inclusive stop and is kept: "xAy" gives
     "xA". */
  tarvo_filter_options_with_inclusive_stops(options, NULL, 2);
  static const char* const tokens_a[] = {"xAy"};
  joined = run_stream(options, tokens_a, COUNT(tokens_a));
  CHECK_TEXT(joined.content, "xA");
  /* A non-NULL list with count 0 clears each kind of stop, so both tokens pass whole. */
  tarvo_filter_options_with_inclusive_stops(options, none, 0);
  tarvo_filter_options_with_exclusive_stops(options, none, 0);
  joined = run_stream(options, tokens, COUNT(tokens));
  CHECK_TEXT(joined.content, "A b STOP c");
  tarvo_filter_options_free(options);
}

static void test_chunk_size(void) {
  static const char* const tokens[] = {"a", "b", "c", "d", "e"};
  /* 0 is stored as given and behaves like 1. */
  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_with_chunk_size(options, 0);
  /* With chunk size 0 and no preset, each write comes out at once. */
  FilterImpl* parser = tarvo_filter_new(options);
  for (size_t i = 0; i < COUNT(tokens); ++i)
    check_write(parser, tokens[i], tokens[i]);
  tarvo_filter_free(parser);

  /* After a preset the chunk size still applies: four writes go out together. */
  tarvo_filter_options_vtx3(options);
  tarvo_filter_options_with_chunk_size(options, 4);
  parser = tarvo_filter_new(options);
  /* Builder calls after creation do not reach the parser. */
  tarvo_filter_options_with_chunk_size(options, 1);
  tarvo_filter_options_free(options);
  /* Output is held until four writes have arrived, and the fifth waits for the flush. */
  check_write(parser, "a", NULL);
  check_write(parser, "b", NULL);
  check_write(parser, "c", NULL);
  check_write(parser, "d", "abcd");
  check_write(parser, "e", NULL);
  Joined joined;
  memset(&joined, 0, sizeof joined);
  join(&joined, tarvo_filter_flush_partials(parser));
  /* The flush releases the one held write. */
  CHECK_TEXT(joined.content, "e");
  tarvo_filter_free(parser);
}

static void test_remove_token(void) {
  static const char* const tokens[] = {"a<|END_RESPONSE|>b"};
  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_vtx3(options);
  tarvo_filter_options_remove_token(options, "<|not a token|>");
  Joined joined = run_stream(options, tokens, COUNT(tokens));
  /* Removing a token the preset does not know changes nothing: the end token still stops output
     after "a". */
  CHECK_TEXT(joined.content, "a");
  tarvo_filter_options_remove_token(options, "<|END_RESPONSE|>");
  joined = run_stream(options, tokens, COUNT(tokens));
  /* After <|END_RESPONSE|> is removed, it is plain text, so the whole token passes through. */
  CHECK_TEXT(joined.content, "a<|END_RESPONSE|>b");
  tarvo_filter_options_free(options);
}

/* Each switch builder reaches the parser. */
static void test_switch_builders(void) {
  typedef void (*Builder)(FilterOptions*);
  /* Without stream_non_grounded_answer, the handle_rag case expects no content. With it, the same
     tokens give the text after "Answer:" without its leading space. */
  static const struct {
    Builder preset;
    Builder builder;
    /* Up to four tokens; unused entries are NULL, which the loop below uses to count them. */
    const char* tokens[4];
    const char* content;
    /* The expected search queries, each ending in ';', or an empty text when there are none. */
    const char* search_queries;
  } cases[] = {
      {NULL, tarvo_filter_options_with_left_trimmed, {"  hi", " there"}, "hi there", ""},
      {NULL, tarvo_filter_options_with_right_trimmed, {"a", " ", "b", " "}, "a b", ""},
      {tarvo_filter_options_handle_rag, NULL, {"skip Answer:", " yes"}, "", ""},
      {tarvo_filter_options_handle_rag,
       tarvo_filter_options_stream_non_grounded_answer,
       {"skip Answer:", " yes"},
       "yes",
       ""},
      {tarvo_filter_options_handle_multi_hop,
       tarvo_filter_options_stream_non_grounded_answer,
       {"Plan: p\n", "Answer: y"},
       "y",
       ""},
      {tarvo_filter_options_handle_search_query, NULL, {"Search: a|||b\nc"}, "", "a;b;c;"},
  };
  for (size_t i = 0; i < COUNT(cases); ++i) {
    FilterOptions* options = tarvo_filter_options_new();
    if (cases[i].preset != NULL)
      cases[i].preset(options);
    if (cases[i].builder != NULL)
      cases[i].builder(options);
    size_t count = 0;
    /* Counts the tokens up to the first NULL, at most four. */
    while (count < 4 && cases[i].tokens[count] != NULL)
      ++count;
    Joined joined = run_stream(options, cases[i].tokens, count);
    CHECK_TEXT(joined.content, cases[i].content);
    CHECK_TEXT(joined.search_queries, cases[i].search_queries);
    tarvo_filter_options_free(options);
  }
}

static void test_non_grounded_answer_holds_open_citation(void) {
  /* The citation opens in the first token and closes in the third. Its text is held until the
     close. */
  static const char* const tokens[] = {"<|START_RESPONSE|><zq>ab", "cd", "</zq: 0:[1]>"};
  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_vtx4(options);
  tarvo_filter_options_stream_non_grounded_answer(options);
  FilterImpl* parser = tarvo_filter_new(options);
  tarvo_filter_options_free(options);
  check_write(parser, tokens[0], NULL);
  check_write(parser, tokens[1], NULL);
  CFilterResult* call = tarvo_filter_write_decoded(parser, tokens[2]);
  /* The content joins the cited text of the first two writes, "ab" and "cd", in one record. */
  CHECK_TEXT(call->result->content, "abcd");
  CHECK(call->result->citations_len == 1);
  tarvo_aggregated_result_free(call);
  tarvo_filter_free(parser);
}
/* Format-4 reasoning with a multi-source citation split over several tokens. */
static void test_reasoning_with_citation(void) {
  static const char* const tokens[] = {
      "<|START_THINKING|>", "I will ",   "look <zq>",        "it up",
      "</zq: 0:[1,",        "2],1:[0]>", ".<|END_THINKING|>"};
  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_vtx4(options);
  FilterImpl* parser = tarvo_filter_new(options);
  tarvo_filter_options_free(options);

  Joined joined;
  memset(&joined, 0, sizeof joined);
  for (size_t i = 0; i < COUNT(tokens); ++i) {
    CFilterResult* call = tarvo_filter_write_decoded(parser, tokens[i]);
    /* Only the record that closes the citation carries it. 0:[1,2] and 1:[0] map a tool call index
       to its tool result indices. */
    if (call->result != NULL && call->result->citations_len == 1) {
      const CFilterCitation* citation = &call->result->citations[0];
      CHECK(citation->start_index == 12 && citation->end_index == 17);
      CHECK_TEXT(citation->text, "it up");
      CHECK(citation->is_thinking);
      CHECK(citation->sources_len == 2);
      if (citation->sources_len == 2) {
        const CSource* first = &citation->sources[0];
        const CSource* second = &citation->sources[1];
        CHECK(first->tool_call_index == 0 && first->tool_result_indices_len == 2);
        CHECK(first->tool_result_indices[0] == 1 && first->tool_result_indices[1] == 2);
        CHECK(second->tool_call_index == 1 && second->tool_result_indices_len == 1);
        CHECK(second->tool_result_indices[0] == 0);
      }
    }
    join(&joined, call);
  }
  join(&joined, tarvo_filter_flush_partials(parser));
  tarvo_filter_free(parser);
  CHECK_TEXT(joined.reasoning, "I will look it up.");
  /* All the text was inside the thinking span, so the content stays empty. */
  CHECK_TEXT(joined.content, "");
  CHECK(joined.citations == 1);
}

int main(void) {
  test_null_arguments_are_ignored();
  test_default_parser_passes_tokens_through();
  test_tokens_are_decoded_leniently();
  test_held_back_token_gives_empty_record();
  test_stop_lists();
  test_chunk_size();
  test_remove_token();
  test_switch_builders();
  test_non_grounded_answer_holds_open_citation();
  test_reasoning_with_citation();
  return check_report();
}
