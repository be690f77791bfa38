// The conversation turned into template values: validation, numbering, escaping, citation tags.
#include "templating/template_values.h"

#include <gtest/gtest.h>

#include <string>

#include "json/writer.h"
#include "model/conversation_reader.h"
#include "support/json_text.h"
#include "templating/citation_markup.h"
#include "templating/inline_config.h"
#include "templating/render_options.h"

namespace vt::templating {
namespace {

// One table row: an input configuration and the single string the conversion or the item check
// must produce for it.
struct Case {
  // Streamed after each failing expectation so the failing row can be found in the output.
  const char* name;
  // A format-4 render configuration: messages, documents, escaped_special_tokens.
  const char* config;
  // The compact JSON of the message values, or the error's display text.
  const char* expected;
};

// Runs the whole path: parses the configuration into render options, converts its messages with
// the documents and the escape table, and renders the outcome through shown. A success and a
// refusal therefore compare against the same expected column, so one table can mix them.
std::string convert(const char* config_text) {
  return with_vtx4_options(config_text, [](const RenderVtx4Options& options) {
    return shown(
        messages_to_template(options.messages, options.documents, options.escaped_special_tokens));
  });
}

// Roles come out upper-cased, and every entry carries tool_calls, content and tool_results even
// when they are empty. Tool calls are renumbered from 0 in order, or from 1 once documents exist,
// and their parameters are reparsed and rewritten with ", " and ": " separators, so " 1e2 "
// becomes 100.0. Consecutive tool messages merge into one TOOL entry that groups results by id in
// order of first appearance (a→0 with r1 and r3, b→1 with r2). A user turn starts a new entry, and
// the id a reads 0 in both runs.
TEST(MessagesToTemplate, ConvertsTheConversation) {
  // An item of unknown type is dropped from a user message, while an unknown role still keeps its
  // text, image and thinking items, and a text item without text yields empty data. Escaping
  // applies to thinking items even in system messages and to user text, but not to system text or
  // image placeholders. Document keys and nested strings are escaped, and numbers and booleans
  // pass through.
  const Case cases[] = {
      {"empty", R"({})", R"([])"},
      {"bare chatbot", R"({"messages":[{"role":"chatbot"}]})",
       R"([{"role":"CHATBOT","tool_calls":[],"content":[],"tool_results":[]}])"},
      {"unknown item dropped", R"({"messages":[{"role":"user","content":[{"type":"unknown"}]}]})",
       R"([{"role":"USER","tool_calls":[],"content":[],"tool_results":[]}])"},
      {"unknown role and items",
       R"({"messages":[{"role":"unknown","content":[{"type":"text"},{"type":"image",
           "image":{"template_placeholder":"<img>"}},{"type":"thinking","thinking":"t"}]}]})",
       R"([{"role":"UNKNOWN","tool_calls":[],"content":[{"type":"text","data":""},)"
       R"({"type":"image","data":"<img>"},{"type":"thinking","data":"t"}],"tool_results":[]}])"},
      {"tool run groups results by id",
       R"({"messages":[
           {"role":"chatbot","tool_calls":[{"id":"a","name":"f","parameters":"{}"},
                                           {"id":"b","name":"g","parameters":"{\"x\": [1,  2]}"}]},
           {"role":"tool","tool_call_id":"a","content":[{"type":"text","text":"r1"}]},
           {"role":"tool","tool_call_id":"b","content":[{"type":"text","text":"r2"}]},
           {"role":"tool","tool_call_id":"a","content":[{"type":"text","text":"r3"}]}]})",
       R"([{"role":"CHATBOT","tool_calls":["{\"tool_call_id\": \"0\", \"tool_name\": \"f\", )"
       R"(\"parameters\": {}}","{\"tool_call_id\": \"1\", \"tool_name\": \"g\", \"parameters\": )"
       R"({\"x\": [1, 2]}}"],"content":[],"tool_results":[]},)"
       R"({"role":"TOOL","tool_calls":[],"content":[],"tool_results":[)"
       R"({"tool_call_id":0,"documents":["{\"content\": \"r1\"}","{\"content\": \"r3\"}"]},)"
       R"({"tool_call_id":1,"documents":["{\"content\": \"r2\"}"]}]}])"},
      {"a user turn splits tool runs",
       R"({"messages":[
           {"role":"tool","tool_call_id":"a","content":[{"type":"text","text":"r1"}]},
           {"role":"user"},
           {"role":"tool","tool_call_id":"a"}]})",
       R"([{"role":"TOOL","tool_calls":[],"content":[],"tool_results":[{"tool_call_id":0,)"
       R"("documents":["{\"content\": \"r1\"}"]}]},)"
       R"({"role":"USER","tool_calls":[],"content":[],"tool_results":[]},)"
       R"({"role":"TOOL","tool_calls":[],"content":[],"tool_results":[{"tool_call_id":0,)"
       R"("documents":[]}]}])"},
      {"a tool message's own tool calls and citations are ignored",
       R"({"messages":[{"role":"tool","tool_call_id":"a","content":[{"type":"text","text":"r"}],
           "tool_calls":[{"id":"","name":"f","parameters":""}],
           "citations":[{"start_index":0,"end_index":1,"text":"","sources":[],"is_thinking":false}]}]})",
       R"([{"role":"TOOL","tool_calls":[],"content":[],"tool_results":[{"tool_call_id":0,)"
       R"("documents":["{\"content\": \"r\"}"]}]}])"},
      {"documents take index 0",
       R"({"documents":[{"id":"d1"},{"id":"d2"}],"messages":[
           {"role":"chatbot","tool_calls":[{"id":"a","name":"f\"q","parameters":" 1e2 "}]}]})",
       R"([{"role":"CHATBOT","tool_calls":["{\"tool_call_id\": \"1\", \"tool_name\": )"
       R"(\"f\\\"q\", \"parameters\": 100.0}"],"content":[],"tool_results":[]}])"},
      {"system text is not escaped, the rest is",
       R"({"escaped_special_tokens":{"<T>":"[T]"},"messages":[
           {"role":"system","content":[{"type":"text","text":"a<T>"},
                                       {"type":"thinking","thinking":"b<T>"}]},
           {"role":"user","content":[{"type":"text","text":"c<T>"}]}]})",
       R"([{"role":"SYSTEM","tool_calls":[],"content":[{"type":"text","data":"a<T>"},)"
       R"({"type":"thinking","data":"b[T]"}],"tool_results":[]},)"
       R"({"role":"USER","tool_calls":[],"content":[{"type":"text","data":"c[T]"}],)"
       R"("tool_results":[]}])"},
      {"tool items of every kind",
       R"({"escaped_special_tokens":{"<T>":"[T]"},"messages":[{"role":"tool","tool_call_id":"x",
           "content":[{"type":"image","image":{"template_placeholder":"<T>"}},
                      {"type":"document","document":{"<T>k":["<T>",1,true,{"n":"<T>"}]}},
                      {"type":"multipart","multipart":[{"type":"text","text":"<T>"},
                         {"type":"image","image":{"template_placeholder":"p"}}]},
                      {"type":"multipart","multipart":[]}]}]})",
       R"([{"role":"TOOL","tool_calls":[],"content":[],"tool_results":[{"tool_call_id":0,)"
       R"("documents":["{\"image_content\": \"<T>\"}",)"
       R"("{\"[T]k\": [\"[T]\", 1, true, {\"n\": \"[T]\"}]}",)"
       R"("[{\"content\": \"[T]\"}, {\"image_content\": \"p\"}]","[]"]}]}])"},
  };
  // EXPECT_EQ records a failure and carries on, so a single run reports every failing row by its
  // name.
  for (const Case& c : cases) {
    EXPECT_EQ(convert(c.config), c.expected) << c.name;
  }
}

// Each citation wraps its scalar range in an open tag and a close tag. The close tag lists the
// sources grouped by tool_call_index in first-seen order, with duplicates kept: sources 1:[0,2],
// 0:[3] and 1:[2] give "1:[0,2,2],0:[3]", and no sources give "</zq: >". Thinking citations go to
// the first item and answer citations to the second. A lone item takes both kinds, and an image in
// first place drops the thinking ones.
TEST(MessagesToTemplate, MarksEarlierCitations) {
  // Positions count Unicode scalars of the escaped text. In "xé" the range 1..2 wraps the two-byte
  // é. "<T>" escaped to "[[T]]" is five scalars long, so a tag at 5 still lands, while a close tag
  // at 6 is dropped and leaves its open tag dangling.
  const Case cases[] = {
      {"one item takes every citation",
       R"({"messages":[{"role":"chatbot","content":[{"type":"text","text":"abcdefghi"}],
           "citations":[{"start_index":0,"end_index":5,"text":"","sources":[
                           {"tool_call_index":1,"tool_result_indices":[0,2]},
                           {"tool_call_index":0,"tool_result_indices":[3]},
                           {"tool_call_index":1,"tool_result_indices":[2]}],"is_thinking":false},
                        {"start_index":5,"end_index":9,"text":"","sources":[],
                         "is_thinking":true}]}]})",
       R"([{"role":"CHATBOT","tool_calls":[],"content":[{"type":"text",)"
       R"("data":"<zq>abcde</zq: 1:[0,2,2],0:[3]><zq>fghi</zq: >"}],"tool_results":[]}])"},
      {"thinking citations mark item 0, answer citations item 1",
       R"({"messages":[{"role":"chatbot","content":[{"type":"thinking","thinking":"tt"},
           {"type":"text","text":"xé"},{"type":"text","text":"none"}],
           "citations":[{"start_index":1,"end_index":2,"text":"","sources":[],"is_thinking":false},
                        {"start_index":0,"end_index":1,"text":"","sources":[],"is_thinking":true}]}]})",
       R"([{"role":"CHATBOT","tool_calls":[],"content":[{"type":"thinking","data":"<zq>t</zq: >t"},)"
       R"({"type":"text","data":"x<zq>é</zq: >"},{"type":"text","data":"none"}],)"
       R"("tool_results":[]}])"},
      {"an image first drops the thinking citations",
       R"({"messages":[{"role":"user","content":[{"type":"image","image":{"template_placeholder":"p"}},
           {"type":"text","text":"ab"}],
           "citations":[{"start_index":0,"end_index":1,"text":"","sources":[],"is_thinking":true},
                        {"start_index":0,"end_index":0,"text":"","sources":[],"is_thinking":false}]}]})",
       R"([{"role":"USER","tool_calls":[],"content":[{"type":"image","data":"p"},)"
       R"({"type":"text","data":"<zq></zq: >ab"}],"tool_results":[]}])"},
      {"positions count escaped scalars; tags past the end drop",
       R"({"escaped_special_tokens":{"<T>":"[[T]]"},"messages":[{"role":"chatbot",
           "content":[{"type":"text","text":"<T>"}],
           "citations":[{"start_index":5,"end_index":5,"text":"","sources":[],"is_thinking":false},
                        {"start_index":5,"end_index":6,"text":"","sources":[],"is_thinking":false}]}]})",
       R"([{"role":"CHATBOT","tool_calls":[],"content":[{"type":"text",)"
       R"("data":"[[T]]<zq></zq: ><zq>"}],"tool_results":[]}])"},
      {"empty text with an empty citation",
       R"({"messages":[{"role":"chatbot","content":[{"type":"text","text":""}],
           "citations":[{"start_index":0,"end_index":0,"text":"","sources":[],"is_thinking":false}]}]})",
       R"([{"role":"CHATBOT","tool_calls":[],"content":[{"type":"text","data":"<zq></zq: >"}],)"
       R"("tool_results":[]}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert(c.config), c.expected) << c.name;
  }
}

// Only the first problem is reported, and the rows fix part of the order: tool-call checks come
// before content types, and content types come before the parsing of parameters. A document item
// is reported by the type name object.
TEST(MessagesToTemplate, RefusesInvalidConversationsInOrder) {
  // message[1] is named by its position in the whole list, even though message[0] is a user turn.
  // Further down, an empty parameters string fails JSON parsing and comes back with the parser's
  // own EOF message.
  const Case cases[] = {
      {"tool message without id", R"({"messages":[{"role":"user"},{"role":"tool"}]})",
       "Template validation error: tool message[1] missing tool_call_id"},
      {"empty call id",
       R"({"messages":[{"role":"chatbot","tool_calls":[{"id":"","name":"f","parameters":"{}"}]}]})",
       "Template validation error: message[0] has tool call with empty id"},
      {"id repeated across messages",
       R"({"messages":[{"role":"chatbot","tool_calls":[{"id":"a","name":"f","parameters":"{}"}]},
                       {"role":"chatbot","tool_calls":[{"id":"a","name":"f","parameters":"{}"}]}]})",
       "Template validation error: message[1] has duplicate tool call id: a"},
      {"calls on a user message",
       R"({"messages":[{"role":"user","tool_calls":[{"id":"a","name":"f","parameters":"{}"}]}]})",
       "Template validation error: tool calls are only supported for chatbot/assistant messages"},
      {"call checks come before content",
       R"({"messages":[{"role":"system","content":[{"type":"document","document":{}}],
           "tool_calls":[{"id":"a","name":"f","parameters":"{}"}]}]})",
       "Template validation error: tool calls are only supported for chatbot/assistant messages"},
      {"document in a user message",
       R"({"messages":[{"role":"user","content":[{"type":"document","document":{}}]}]})",
       "Template validation error: content type object is not supported for non-tool messages"},
      {"multipart in a chatbot message",
       R"({"messages":[{"role":"chatbot","content":[{"type":"multipart","multipart":[]}]}]})",
       "Template validation error: content type multipart is not supported for non-tool messages"},
      {"content before tool-call texts",
       R"({"messages":[{"role":"chatbot","content":[{"type":"multipart"}],
           "tool_calls":[{"id":"a","name":"f","parameters":""}]}]})",
       "Template validation error: content type multipart is not supported for non-tool messages"},
      {"arguments that are not JSON",
       R"({"messages":[{"role":"chatbot","tool_calls":[{"id":"a","name":"f","parameters":""}]}]})",
       "JSON serialization error: EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert(c.config), c.expected) << c.name;
  }
}

// Converts one tool-result item on its own. Thinking and unknown items are refused, and each of
// text, image, document and multipart must carry its matching field. A multipart part may be
// neither a document nor another multipart, and is caught even after a valid text part. A part's
// own error, such as a thinking part's, is passed on unchanged.
TEST(ToolContentItem, RefusesWhatAToolResultCannotHold) {
  const Case cases[] = {
      {"unknown", R"({"type":"unknown"})", "Template validation error: invalid content type"},
      {"thinking", R"({"type":"thinking","thinking":"t"})",
       "Template validation error: thinking content type cannot be used in tool messages"},
      {"text", R"({"type":"text"})",
       "Template validation error: text content type must have text field"},
      {"image", R"({"type":"image"})",
       "Template validation error: image content type must have image field"},
      {"document", R"({"type":"document"})",
       "Template validation error: document content type must have document field"},
      {"multipart", R"({"type":"multipart"})",
       "Template validation error: multipart content type must have multipart field"},
      {"nested document", R"({"type":"multipart","multipart":[{"type":"text","text":"a"},
           {"type":"document","document":{}}]})",
       "Template validation error: document content cannot be nested in multipart content"},
      {"nested multipart", R"({"type":"multipart","multipart":[{"type":"multipart"}]})",
       "Template validation error: multipart content cannot be nested in other multipart content"},
      {"part failure", R"({"type":"multipart","multipart":[{"type":"thinking"}]})",
       "Template validation error: thinking content type cannot be used in tool messages"},
  };
  for (const Case& c : cases) {
    model::Content item;
    // ASSERT_TRUE returns from the test, so a row that fails to parse skips all later rows instead
    // of checking a default item.
    ASSERT_TRUE(model::read_field(testing::parse(c.config), item)) << c.name;
    // The {} argument passes an empty escape table, so these rows test validation only.
    auto text = tool_content_item_to_template(item, {});
    // A success compares its text and a failure its display text, so one column serves both
    // outcomes.
    EXPECT_EQ(text ? *text : text.error().display(), c.expected) << c.name;
  }
}

// Tool names and descriptions stay plain strings, so only the JSON writer escapes their quote and
// newline. The parameters schema becomes a json_schema string written with ", " and ": "
// separators. Documents become JSON texts with the escape table applied to keys and string values,
// so "<T>" becomes "T". Numbers such as 1.5 are kept, and an empty object gives "{}".
TEST(ToolsAndDocuments, BecomeEscapedJsonTexts) {
  const json::Value config = testing::parse(R"({
      "available_tools":[{"name":"a\"b","description":"line\nnext","parameters":
                          {"type":"object","properties":{"q":{"type":"string"}}}}],
      "documents":[{"<T>":"x<T>","n":[1.5,"<T>"]},{}],
      "escaped_special_tokens":{"<T>":"T"}})");
  // ASSERT_TRUE guards the dereferences of options below.
  auto options = read_render_vtx4_options(config);
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(json::write(json::Value(tools_to_template(options->available_tools))),
            R"([{"name":"a\\\"b","definition":{"description":"line\\nnext","json_schema":)"
            R"("{\"type\": \"object\", \"properties\": {\"q\": {\"type\": \"string\"}}}"}}])");
  EXPECT_EQ(json::write(
                json::Value(docs_to_template(options->documents, options->escaped_special_tokens))),
            R"(["{\"T\": \"xT\", \"n\": [1.5, \"T\"]}","{}"])");
}

// The boolean marks a close tag carrying its text, and false marks an open tag. Tags sort by
// position with ties kept in input order, so at position 2 the closes for b and a precede the open
// tag listed after them. The tag at 9 lies past the two scalars of "xy" and is dropped.
TEST(CitationMarkup, OrdersTagsStablyByPosition) {
  std::vector<CitationInsertInfo> tags = {
      {"b", 2, true}, {"", 0, false}, {"a", 2, true}, {"", 2, false}, {"z", 9, true}};
  EXPECT_EQ(build_text_with_citation("xy", tags), "<zq>xy</zq: b></zq: a><zq>");
  std::vector<CitationInsertInfo> none;
  // With no tags the text comes back unchanged.
  EXPECT_EQ(build_text_with_citation("xy", none), "xy");
}

}  // namespace
}  // namespace vt::templating
