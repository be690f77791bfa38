/*
 * Checks how PromptRenderIds::from_messages numbers the tool calls of a conversation and gathers
 * document ids for each number. tool_call_ids and tool_call_doc_ids line up by index. When
 * supplied documents exist, they take index 0 with an empty call id, and their ids go into that
 * slot. Call ids get the following indexes in the order they are first met, whether in a call or
 * in a tool result.
 */
#include "model/prompt_render_ids.h"

#include <gtest/gtest.h>

#include <string_view>

#include "json/reader.h"
#include "model/conversation_reader.h"
#include "support/json_text.h"

namespace vt::model {
namespace {

using testing::parse;

// If either text fails to read, the EXPECT fails the test and empty ids are returned, so the
// comparisons that follow fail cleanly instead of touching an error value.
PromptRenderIds number(std::string_view messages_json, std::string_view documents_json) {
  auto messages = read_messages(parse(messages_json));
  auto documents = read_documents(parse(documents_json));
  EXPECT_TRUE(messages.has_value()) << messages_json;
  EXPECT_TRUE(documents.has_value()) << documents_json;
  if (!messages || !documents)
    return {};
  return PromptRenderIds::from_messages(*messages, *documents);
}

// In the case where a result comes before its call, x is met first in the tool message and takes
// index 0, then y takes index 1. The text result adds one empty doc id to x, giving {{""}, {}}.
// Every content item of a tool message adds one entry, left empty when it has no string id. A
// multipart item uses only the document field of its first part. Results with a missing or empty
// call id share one slot after the documents.
TEST(PromptRenderIds, Numbering) {
  using Ids = std::vector<std::string>;
  using DocIds = std::vector<std::vector<std::string>>;
  struct Case {
    std::string_view name;
    std::string_view messages;
    std::string_view documents;
    Ids ids;
    DocIds doc_ids;
  } cases[] = {
      {"empty", "[]", "[]", {}, {}},
      {"documents only",
       "[]",
       R"([{"id":"a"},{"title":"no id"},{"id":7},{"id":null}])",
       {""},
       {{"a", "", "", ""}}},
      {"repeated call id adds nothing",
       R"([{"role":"chatbot","tool_calls":[{"id":"a","name":"f","parameters":"{}"},
                                           {"id":"b","name":"f","parameters":"{}"}]},
           {"role":"chatbot","tool_calls":[{"id":"b","name":"f","parameters":"{}"}]}])",
       "[]",
       {"a", "b"},
       {{}, {}}},
      {"result before its call shares the result's index",
       R"([{"role":"tool","tool_call_id":"x","content":[{"type":"text","text":"r"}]},
           {"role":"chatbot","tool_calls":[{"id":"y","name":"f","parameters":"{}"},
                                           {"id":"x","name":"f","parameters":"{}"}]}])",
       "[]",
       {"x", "y"},
       {{""}, {}}},
      {"results without a call id share one index, never 0",
       R"([{"role":"tool","content":[{"type":"document","document":{"id":"p"}}]},
           {"role":"tool","tool_call_id":"","content":[{"type":"document","document":{"id":"q"}}]}])",
       R"([{"id":"d0"}])",
       {"", ""},
       {{"d0"}, {"p", "q"}}},
      {"one id per content item, across tool messages in order",
       R"([{"role":"chatbot","tool_calls":[{"id":"c","name":"f","parameters":"{}"}]},
           {"role":"tool","tool_call_id":"c","content":[
              {"type":"text","text":"t"},{"type":"document","document":{"id":"d1"}},
              {"type":"image","image":{"template_placeholder":"i"}},{"type":"document"}]},
           {"role":"tool","tool_call_id":"c","content":[{"type":"document","document":{"id":"d2"}}]}])",
       "[]",
       {"c"},
       {{"", "d1", "", "", "d2"}}},
      {"multipart contributes its first part's document, whatever that part's type",
       R"([{"role":"tool","tool_call_id":"m","content":[
              {"type":"multipart","multipart":[{"type":"text","document":{"id":"d2"}}]},
              {"type":"multipart","multipart":[{"type":"text"},{"type":"document","document":{"id":"d3"}}]},
              {"type":"multipart","multipart":[]},
              {"type":"multipart"}]}])",
       "[]",
       {"m"},
       {{"d2", "", "", ""}}},
      {"calls of any non-tool role count; a tool message's own calls do not",
       R"([{"role":"user","tool_calls":[{"id":"u","name":"f","parameters":"{}"}]},
           {"role":"tool","tool_call_id":"u","tool_calls":[{"id":"z","name":"f","parameters":"{}"}]}])",
       R"([{"id":"d"}])",
       {"", "u"},
       {{"d"}, {}}},
  };
  for (const Case& c : cases) {
    const PromptRenderIds ids = number(c.messages, c.documents);
    EXPECT_EQ(ids.tool_call_ids, c.ids) << c.name;
    EXPECT_EQ(ids.tool_call_doc_ids, c.doc_ids) << c.name;
  }
}

// Only the lowercase key id counts, and only when its value is a string. Any other shape,
// including a nested object under id, gives the empty string.
TEST(PromptRenderIds, ExtractDocIdTakesOnlyAStringId) {
  EXPECT_EQ(extract_doc_id(parse(R"({"id":"x","ID":"y"})")), "x");
  EXPECT_EQ(extract_doc_id(parse(R"({"ID":"y"})")), "");
  EXPECT_EQ(extract_doc_id(parse(R"({"id":{"id":"n"}})")), "");
}

}  // namespace
}  // namespace vt::model
