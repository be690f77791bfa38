/*
 * Checks read_messages and read_documents, which turn parsed JSON into lists of messages and
 * documents, against both the exact text of their errors and the values they return. Each error
 * begins with a path of indexes and field names leading down to the failing value, followed by a
 * message in a fixed wording. A message, a content item, an image, a citation and a source may
 * each be written either as an object or as a positional array. Role and content type names are
 * matched without regard to case. Unknown keys are refused in messages and images, but passed over
 * in citations and sources.
 */
#include "model/conversation_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "json/reader.h"
#include "model/record_reader.h"
#include "support/json_text.h"

namespace vt::model {
namespace {

using testing::parse;

// Returns the displayed error text, or a fixed marker when reading succeeds, so an input that is
// wrongly accepted shows up as an ordinary mismatch in the comparison.
std::string read_failure(std::string_view text) {
  auto messages = read_messages(parse(text));
  if (messages)
    return "(read without failure)";
  return messages.error().display();
}

// Paths count from the top. For example, [0].content[2].type points at the type of the third
// content item of the first message. A bad role is shown lowercased before it is rejected, but
// only ASCII letters are lowered, as the escaped capitals show, and a leading space is kept rather
// than trimmed. Citation indices must be non-negative integers written without a fraction or
// exponent, so -1, 1.0 and 1e16 are all refused. In array forms, position 4 of a citation is
// is_thinking and position 3 holds the sources.
TEST(ConversationReader, FailureTexts) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  } cases[] = {
      // Top level: the message alone.
      {R"({})", "invalid type: map, expected a sequence"},
      {R"([{"role":"user"},{"content":[]}])", "[1]: missing field `role`"},
      {R"([{"role":"Assistant"}])",
       "[0].role: invalid Role 'assistant', expected one of: unknown, system, user, chatbot, tool"},
      {R"([{"role":" user"}])",
       "[0].role: invalid Role ' user', expected one of: unknown, system, user, chatbot, tool"},
      {R"([{"role":"\u00c9T\u00c9"}])",
       "[0].role: invalid Role '\u00c9t\u00c9', expected one of: unknown, system, user, chatbot, "
       "tool"},
      {R"([{"role":2}])", "[0].role: invalid type: integer `2`, expected a string"},
      {R"([{"role":true}])", "[0].role: invalid type: boolean `true`, expected a string"},
      {R"([{"role":"user","Role":"user"}])",
       "[0].Role: unknown field `Role`, expected one of `role`, `content`, `tool_calls`, "
       "`tool_call_id`, `citations`"},
      // The unknown key is met before the missing one is checked.
      {R"([{"x":1}])",
       "[0].x: unknown field `x`, expected one of `role`, `content`, `tool_calls`, "
       "`tool_call_id`, `citations`"},
      {R"([{"role":"user","content":null}])",
       "[0].content: invalid type: null, expected a sequence"},
      {R"([{"role":"user","content":"a\"b\\\n"}])",
       R"([0].content: invalid type: string "a\"b\\\n", expected a sequence)"},
      {R"([{"role":"user","content":[{"type":"text","image":{"template_placeholder":"p","alt":"a"}}]}])",
       "[0].content[0].image.alt: unknown field `alt`, expected `template_placeholder`"},
      {R"([{"role":"user","content":[{"type":"image","image":[]}]}])",
       "[0].content[0].image: invalid length 0, expected struct Image with 1 element"},
      {R"([{"role":"user","content":[{"type":"text"},{"type":"text"},{"type":"Video"}]}])",
       "[0].content[2].type: invalid ContentType 'video', expected one of: unknown, text, "
       "thinking, image, document, multipart"},
      {R"([{"role":"tool","content":[{"type":"multipart","multipart":[{"type":"text"},{"type":1.5}]}]}])",
       "[0].content[0].multipart[1].type: invalid type: floating point `1.5`, expected a string"},
      {R"([{"role":"tool","content":[{"type":"document","document":[]}]}])",
       "[0].content[0].document: invalid type: sequence, expected a map"},
      {R"([{"role":"user","content":[{"text":"t"}]}])", "[0].content[0]: missing field `type`"},
      {R"([{"role":"user","content":[["text",null,null,null,null]]}])",
       "[0].content[0]: invalid length 5, expected struct Content with 6 elements"},
      {R"([{"role":"chatbot","tool_calls":[{"id":"a","name":"n","parameters":{}}]}])",
       "[0].tool_calls[0].parameters: invalid type: map, expected a string"},
      {R"([{"role":"chatbot","tool_calls":[{"id":"a","parameters":"{}"}]}])",
       "[0].tool_calls[0]: missing field `name`"},
      {R"([{"role":"chatbot","citations":[{"start_index":0,"end_index":1,"text":"t","sources":[]}]}])",
       "[0].citations[0]: missing field `is_thinking`"},
      {R"([{"role":"chatbot","citations":[{"start_index":-1,"end_index":1,"text":"t","sources":[],"is_thinking":false}]}])",
       "[0].citations[0].start_index: invalid value: integer `-1`, expected u64"},
      {R"([{"role":"chatbot","citations":[{"start_index":1.0,"end_index":1,"text":"t","sources":[],"is_thinking":false}]}])",
       "[0].citations[0].start_index: invalid type: floating point `1.0`, expected u64"},
      {R"([{"role":"chatbot","citations":[[0,1,"t",[],0]]}])",
       "[0].citations[0][4]: invalid type: integer `0`, expected a boolean"},
      {R"([{"role":"chatbot","citations":[[0,1,"t",[[1]],false]]}])",
       "[0].citations[0][3][0]: invalid length 1, expected struct Source with 3 elements"},
      {R"([{"role":"chatbot","citations":[[0,1,"t",[{"tool_call_index":0,"tool_result_indices":[1e16]}],false]]}])",
       "[0].citations[0][3][0].tool_result_indices[0]: invalid type: floating point `1e16`, "
       "expected u64"},
      // Array form of a message.
      {R"([["user"]])", "[0]: invalid length 3, expected struct Message with 5 elements"},
      {R"([[]])", "[0]: invalid length 0, expected struct Message with 5 elements"},
      {R"([["user",[],[],null,[],1]])", "[0]: invalid length 6, expected fewer elements in array"},
      // The fields of an over-long array are read before its length is refused.
      {R"([["user",[],[],7,[],1]])", "[0][3]: invalid type: integer `7`, expected a string"},
      {R"(["hi"])", R"([0]: invalid type: string "hi", expected struct Message)"},
  };
  // The failing input is streamed after the comparison, so a mismatch shows which case produced
  // it.
  for (const Case& c : cases)
    EXPECT_EQ(read_failure(c.input), c.expected) << c.input;
}

// The list of allowed keys is worded by its size. One key reads "expected `a`", two are joined by
// "or", and three or more become "one of" with commas between them.
TEST(ConversationReader, UnknownFieldListsOneTwoOrManyKeys) {
  constexpr std::array<std::string_view, 2> two = {"a", "b"};
  constexpr std::array<std::string_view, 3> three = {"a", "b", "c"};
  EXPECT_EQ(unknown_field("k", std::span(two).first(1)).message(),
            "unknown field `k`, expected `a`");
  EXPECT_EQ(unknown_field("k", two).message(), "unknown field `k`, expected `a` or `b`");
  EXPECT_EQ(unknown_field("k", three).message(),
            "unknown field `k`, expected one of `a`, `b`, `c`");
}

// The four-element array form of a message is accepted, as is a role in any case. A null
// tool_call_id reads as absent. The content array form puts the document at position 4. A citation
// end_index may reach the largest u64. The source array form is tool_call_index,
// tool_result_indices, then document ids. Extra keys such as score and extra inside citations and
// sources are ignored.
TEST(ConversationReader, ReadsObjectAndArrayForms) {
  auto messages = read_messages(parse(R"([
    {"role":"User"},
    ["user",[],[],null],
    {"role":"tool","tool_call_id":null,"content":[
      {"type":"multipart","multipart":[{"type":"multipart","multipart":[]}]},
      ["document",null,null,null,{"id":"d","n":[1,2]},null]]},
    {"role":"CHATBOT","tool_call_id":"c1",
     "tool_calls":[{"id":"c1","name":"search","parameters":"{\"q\": 1}"}],
     "content":[{"type":"image","image":["<img>"]},{"type":"thinking","thinking":"hm"}],
     "citations":[{"start_index":0,"end_index":18446744073709551615,"text":"t","is_thinking":true,
                   "score":{"ignored":[]},
                   "sources":[{"tool_call_index":1,"tool_result_indices":[0,2],"extra":1},
                              [2,[3],["d3"]]]}]}
  ])"));
  ASSERT_TRUE(messages.has_value()) << messages.error().display();
  ASSERT_EQ(messages->size(), 4u);

  // A message with only its role set equals both the object with a role alone and the array with
  // empty lists and a null id, so omitted fields, empty arrays and null all read as the defaults.
  Message plain_user;
  plain_user.role = Role::user;
  EXPECT_EQ((*messages)[0], plain_user);
  EXPECT_EQ((*messages)[1], plain_user);

  const Message& tool = (*messages)[2];
  EXPECT_EQ(tool.role, Role::tool);
  EXPECT_FALSE(tool.tool_call_id.has_value());
  ASSERT_EQ(tool.content.size(), 2u);
  ASSERT_TRUE(tool.content[0].multipart.has_value());
  EXPECT_EQ(tool.content[0].multipart->at(0).type, ContentType::multipart);
  EXPECT_EQ(tool.content[1].type, ContentType::document);
  EXPECT_EQ(tool.content[1].document, parse(R"({"id":"d","n":[1,2]})"));

  const Message& chatbot = (*messages)[3];
  EXPECT_EQ(chatbot.role, Role::chatbot);
  EXPECT_EQ(chatbot.tool_call_id, "c1");
  const std::vector<ToolCall> calls = {{"c1", "search", "{\"q\": 1}"}};
  EXPECT_EQ(chatbot.tool_calls, calls);
  EXPECT_EQ(chatbot.content[0].image, Image{"<img>"});
  EXPECT_EQ(chatbot.content[1].thinking, "hm");
  // Each source here is written as tool_call_index, tool_result_indices and then document ids. The
  // first source has no ids, and the second came from the array form [2,[3],["d3"]].
  const std::vector<FilterCitation> citations = {{
      .start_index = 0,
      .end_index = 18446744073709551615u,
      .text = "t",
      .sources = {{1, {0, 2}, {}}, {2, {3}, {"d3"}}},
      .is_thinking = true,
  }};
  EXPECT_EQ(chatbot.citations, citations);
}

// read_documents needs a top-level array whose elements are all objects. Any object is accepted,
// including one with no id, and the error path points at the element that is not an object.
TEST(ConversationReader, DocumentsMustBeObjects) {
  auto documents = read_documents(parse(R"([{"id":"a"},{}])"));
  ASSERT_TRUE(documents.has_value());
  EXPECT_EQ(documents->size(), 2u);
  EXPECT_EQ(read_documents(parse("[{},1]")).error().display(),
            "[1]: invalid type: integer `1`, expected a map");
  EXPECT_EQ(read_documents(parse("null")).error().display(),
            "invalid type: null, expected a sequence");
}

}  // namespace
}  // namespace vt::model
