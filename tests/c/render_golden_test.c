/* Conversations written field by field as a C host fills them, rendered through the C interface
 * and compared with the golden prompts that the core's own tests pin down. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "varrow_tarvo.h"

/* The whole file, NUL-terminated; NULL when it cannot be read. */
static char* read_golden_prompt(const char* name) {
  /* The path is TARVO_GOLDEN_DIR followed by liquid/<name>.prompt.txt; for example,
     "vtx4_tool_calls" reads .../liquid/vtx4_tool_calls.prompt.txt. A path longer than 511 bytes is
     cut short by snprintf, so fopen then fails and the function returns NULL. */
  char path[512];
  snprintf(path, sizeof path, "%s/liquid/%s.prompt.txt", TARVO_GOLDEN_DIR, name);
  /* Binary mode keeps the bytes exactly as stored, so the line endings are compared as they are in
     the file. */
  FILE* file = fopen(path, "rb");
  if (file == NULL)
    return NULL;
  char* text = NULL;
  /* The size comes from seeking to the end. If the seek fails, text stays NULL and the caller sees
     the same result as for a missing file. */
  if (fseek(file, 0, SEEK_END) == 0) {
    const long size = ftell(file);
    /* ftell gives -1 on failure, and that is refused here. The extra byte holds the terminating
       NUL. */
    text = size < 0 ? NULL : malloc((size_t)size + 1);
    if (text != NULL) {
      rewind(file);
      /* The NUL goes after the bytes actually read, not after the reported size, so a short read
         still gives a terminated string. */
      text[fread(text, 1, (size_t)size, file)] = '\0';
    }
  }
  /* This runs on every path once the file is open, whether or not a buffer was allocated. */
  fclose(file);
  return text;
}

/* check_golden takes ownership of result and frees it in every case, so each caller passes the
   render call's return value straight in. */
static void check_golden(const char* name, CRenderResult* result) {
  char* expected = read_golden_prompt(name);
  CHECK(expected != NULL);
  CHECK(result != NULL && result->error == NULL);
  /* The text comparison runs only when both texts exist, so a missing golden or a failed render is
     counted once by the CHECKs above and not again here. The case name is printed after the diff
     to tell the three goldens apart. */
  if (expected != NULL && result != NULL && result->text != NULL &&
      strcmp(result->text, expected) != 0) {
    CHECK_TEXT(result->text, expected);
    fprintf(stderr, "  (golden case %s)\n", name);
  }
  free(expected);
  tarvo_render_result_free(result);
}

/* Two tool calls, their results (a document and texts, one call without content), text turns. */
static void tool_calls(void) {
  /* Each tool gives a name, a description and a JSON schema passed as a string. The second
     description holds escaped quotes, which the renderer must carry through. */
  const CTool tools[] = {
      {"web_search", "Searches the web and returns the top results.",
       "{\"type\": \"object\", \"properties\": {\"query\": {\"type\": \"string\", "
       "\"description\": \"What to search for.\"}}, \"required\": [\"query\"]}"},
      {"calculator", "Evaluates an \"arithmetic\" expression.",
       "{\"type\": \"object\", \"properties\": {\"expression\": {\"type\": \"string\"}}, "
       "\"required\": [\"expression\"]}"},
  };
  const CContent question[] = {{.type = 1, .text = "How tall is the Eiffel Tower in feet?"}};
  const CContent plan[] = {{.type = 1, .text = "I will look up the height and convert it."}};
  /* The ids "call_a" and "call_b" reappear as tool_call_id in the later messages. The fifth
     message uses "call_c", which names none of these calls and carries no content. */
  const CToolCall calls[] = {
      {"call_a", "web_search", "{\"query\": \"Eiffel Tower height\"}"},
      {"call_b", "calculator", "{\"expression\":\"330 * 3.28084\"}"},
  };
  const CContent found[] = {
      {.type = 4,
       .document = "{\"url\": \"https://example.com/eiffel\", \"snippet\": \"The tower is 330 "
                   "metres tall.\"}"},
      {.type = 1, .text = "Height: 330 m"},
  };
  const CContent computed[] = {{.type = 1, .text = "1082.68"}};
  const CContent answer[] = {{.type = 1, .text = "The Eiffel Tower is about 1,083 feet tall."}};
  const CMessage messages[] = {
      {.role = 2, .content = question, .content_len = 1},
      {.role = 3, .content = plan, .content_len = 1, .tool_calls = calls, .tool_calls_len = 2},
      {.role = 4, .content = found, .content_len = 2, .tool_call_id = "call_a"},
      {.role = 4, .content = computed, .content_len = 1, .tool_call_id = "call_b"},
      {.role = 4, .tool_call_id = "call_c"},
      {.role = 3, .content = answer, .content_len = 1},
  };
  /* Both template texts are empty and use_jinja is left false. The result is compared with the
     file under the liquid golden directory. */
  const CRenderVtx4Options options = {.messages = messages,
                                      .messages_len = 6,
                                      .template = "",
                                      .template_jinja = "",
                                      .available_tools = tools,
                                      .available_tools_len = 2};
  check_golden("vtx4_tool_calls", tarvo_render_vtx4(&options));
}

/* Request documents, reasoning and an answer carrying citations with their sources. */
static void citations(void) {
  const char* documents[] = {
      "{\"id\": \"doc_1\", \"title\": \"Tides\", \"text\": \"Tides are caused by the Moon's "
      "gravity.\"}",
      "{\"id\": \"doc_2\", \"title\": \"Seasons\", \"text\": \"Seasons come from the tilt of the "
      "Earth's axis.\"}",
  };
  const CContent question[] = {{.type = 1, .text = "What causes tides and seasons?"}};
  const CContent answer[] = {
      {.type = 2, .thinking = "Both documents answer this."},
      {.type = 1, .text = "Tides come from the Moon; seasons come from the tilt."},
  };
  const CContent thanks[] = {{.type = 1, .text = "Thanks!"}};
  /* Each CSource pairs a leading 0 with an index array and its count. second_sources repeats the
     same entry twice. */
  size_t both[] = {0, 1};
  size_t first[] = {0};
  size_t second[] = {1};
  CSource both_sources[] = {{0, both, 2}};
  CSource first_sources[] = {{0, first, 1}};
  CSource second_sources[] = {{0, second, 1}, {0, second, 1}};
  /* The offsets match the texts. "Both" spans 0..4 at the start of the thinking text. "Tides come
     from the Moon" is 24 characters, so it spans 0..24. After "; " at 24 and 25, "seasons come
     from the tilt" runs 26 characters, from 26 to 52. */
  const CFilterCitation cited[] = {
      {0, 4, "Both", both_sources, 1, true},
      {0, 24, "Tides come from the Moon", first_sources, 1, false},
      {26, 52, "seasons come from the tilt", second_sources, 2, false},
  };
  const CMessage messages[] = {
      {.role = 2, .content = question, .content_len = 1},
      {.role = 3, .content = answer, .content_len = 2, .citations = cited, .citations_len = 3},
      {.role = 2, .content = thanks, .content_len = 1},
  };
  const CRenderVtx3Options vtx3 = {.messages = messages,
                                   .messages_len = 3,
                                   .template = "",
                                   .template_jinja = "",
                                   .documents = documents,
                                   .documents_len = 2};
  check_golden("vtx3_citations", tarvo_render_vtx3(&vtx3));
  /* The same messages and documents are rendered as vtx4 as well. grounding = 2 counts only
     because has_grounding is true; with the flag off, the code would be ignored. */
  const CRenderVtx4Options vtx4 = {.messages = messages,
                                   .messages_len = 3,
                                   .template = "",
                                   .template_jinja = "",
                                   .documents = documents,
                                   .documents_len = 2,
                                   .grounding = 2,
                                   .has_grounding = true};
  check_golden("vtx4_citations", tarvo_render_vtx4(&vtx4));
}

/* The escape map reaches documents and user texts. */
static void escaped_tokens(void) {
  const char* documents[] = {"{\"<|END_OF_TURN_TOKEN|>\": \"a <|END_OF_TURN_TOKEN|> b\"}"};
  const CContent system[] = {{.type = 1, .text = "System keeps <|END_OF_TURN_TOKEN|>."}};
  const CContent user[] = {{.type = 1, .text = "User loses <|END_OF_TURN_TOKEN|>."}};
  const CMessage messages[] = {
      {.role = 1, .content = system, .content_len = 1},
      {.role = 2, .content = user, .content_len = 1},
  };
  /* The escape map is a JSON object passed as a string, mapping a token to its replacement. The
     document's key and value both hold the token, so both places are covered. */
  const CRenderVtx4Options options = {
      .messages = messages,
      .messages_len = 2,
      .template = "",
      .template_jinja = "",
      .documents = documents,
      .documents_len = 1,
      .escaped_special_tokens = "{\"<|END_OF_TURN_TOKEN|>\": \"<END_OF_TURN>\"}",
  };
  check_golden("vtx4_escaped_tokens", tarvo_render_vtx4(&options));
}

/* The cases run in order, and check_report turns the failures recorded by every CHECK into the
   exit status. */
int main(void) {
  tool_calls();
  citations();
  escaped_tokens();
  return check_report();
}
