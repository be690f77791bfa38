/* Tool calls through the C interface: JSON action blocks, zarn markup, their switches. */
#include <string.h>

#include "check.h"
#include "stream_join.h"
#include "varrow_tarvo.h"

/* A format-4 tool call whose name and arguments arrive over several tokens; the id, name and
 * arguments pieces of each call join to the whole call. */
static void test_format4_tool_call(void) {
  static const char* const tokens[] = {"<|START_THINKING|>I will look.<|END_THINKING|>",
                                       "<|START_ACTION|>",
                                       "[{\"tool_call_id\": \"0\", ",
                                       "\"tool_name\": \"web_",
                                       "search\", \"parameters\": {\"query\": \"sky\"}}, ",
                                       "{\"tool_call_id\": \"1\", \"tool_name\": \"f\", ",
                                       "\"parameters\": {}}]",
                                       "<|END_ACTION|>"};
  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_vtx4(options);
  Joined joined = run_stream(options, tokens, COUNT(tokens));
  tarvo_filter_options_free(options);
  CHECK_TEXT(joined.reasoning, "I will look.");
  CHECK_TEXT(joined.content, "");
  CHECK(joined.tool_calls == 2);
  CHECK_TEXT(joined.tool_names, "web_searchf");
  /* A call with an empty parameters object sends no arguments piece. */
  CHECK_TEXT(joined.tool_arguments, "{\"query\": \"sky\"}");
}

static void test_processed_params_and_zarn_switches(void) {
  static const char* const action[] = {
      "<|START_ACTION|>[{\"tool_call_id\": \"0\", \"tool_name\": \"f\", ",
      "\"parameters\": {\"q\": \"a b\", \"n\": 3}}]<|END_ACTION|>"};
  FilterOptions* options = tarvo_filter_options_new();
  tarvo_filter_options_vtx4(options);
  tarvo_filter_options_stream_processed_params(options);
  Joined joined = run_stream(options, action, COUNT(action));
  CHECK_TEXT(joined.params, "q=\"a b\";n=3;");
  tarvo_filter_options_free(options);

  /* Flat zarn reading, with and without entity decoding. */
  static const char* const zarn[] = {"<zarn:tool_calls><zarn:tool_call id=\"0\" name=\"f\">",
                                     "<zarn:tool_param name=\"q\">a&amp;b</zarn:tool_param>",
                                     "</zarn:tool_call></zarn:tool_calls>"};
  static const struct {
    bool decode;
    const char* arguments;
  } cases[] = {{true, "{\"q\": \"a&b\"}"}, {false, "{\"q\": \"a&amp;b\"}"}};
  for (size_t i = 0; i < COUNT(cases); ++i) {
    options = tarvo_filter_options_new();
    tarvo_filter_options_vtx5(options);
    tarvo_filter_options_zarn_nested_xml(options, false);
    tarvo_filter_options_zarn_decode_xml_text(options, cases[i].decode);
    joined = run_stream(options, zarn, COUNT(zarn));
    CHECK_TEXT(joined.tool_names, "f");
    CHECK_TEXT(joined.tool_arguments, cases[i].arguments);
    tarvo_filter_options_free(options);
  }
}

/* Without stream_tool_actions a tool call leaves no trace; with it the call is reported. */
static void test_stream_tool_actions(void) {
  static const char* const tokens[] = {
      "Action: [{\"tool_name\": \"f\", \"parameters\": {}}]\nAnswer: done"};
  const bool streamed[] = {false, true};
  for (size_t i = 0; i < COUNT(streamed); ++i) {
    FilterOptions* options = tarvo_filter_options_new();
    tarvo_filter_options_handle_multi_hop(options);
    tarvo_filter_options_stream_non_grounded_answer(options);
    if (streamed[i])
      tarvo_filter_options_stream_tool_actions(options);
    Joined joined = run_stream(options, tokens, COUNT(tokens));
    CHECK(joined.tool_calls == (streamed[i] ? 1u : 0u));
    CHECK_TEXT(joined.content, "done");
    tarvo_filter_options_free(options);
  }
}

int main(void) {
  test_format4_tool_call();
  test_processed_params_and_zarn_switches();
  test_stream_tool_actions();
  return check_report();
}
