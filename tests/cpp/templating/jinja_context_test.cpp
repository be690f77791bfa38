// The Jinja path's message conversion and fixed context keys.
#include "templating/jinja_context.h"

#include <gtest/gtest.h>

#include <string>

#include "json/writer.h"
#include "support/json_text.h"
#include "templating/inline_config.h"
#include "templating/render_options.h"
#include "templating/template_values.h"

namespace vt::templating {
namespace {

// One named case: the input JSON text, and the exact compact JSON or error display text expected
// back.
struct Case {
  const char* name;
  const char* config;  // a format-4 render configuration
  const char* expected;
};

// The Jinja messages of a configuration (through messages_to_template), or the error's text.
std::string jinja_messages(const char* config_text) {
  // Runs the two Jinja steps in order: messages_to_template turns the configuration's messages
  // into template values, then get_jinja_vars reshapes them. A failure in the first step is
  // prefixed with "messages: " so it can be told apart from a failure in the second.
  return with_vtx4_options(config_text, [](const RenderVtx4Options& options) -> std::string {
    auto values = messages_to_template(options.messages, options.documents,
                                       options.escaped_special_tokens);
    if (!values) {
      return "messages: " + values.error().display();
    }
    auto vars = get_jinja_vars(*values, options.available_tools, options.documents,
                               options.escaped_special_tokens, options.vtx5_mode);
    return vars ? json::write(json::Value(std::move(vars->messages))) : vars.error().display();
  });
}

// Roles become upper case and tool-call ids are replaced by their position. Parameter text is
// parsed into an arguments object, and the tool name's quote is backslash-escaped. Every content
// item gains a data key copying its value, and in a message with tool calls the leading text item
// becomes thinking.
TEST(JinjaMessages, ReshapeTheMessageValues) {
  const Case cases[] = {
      {"a tool-calling message's leading text is its plan",
       R"({"messages":[{"role":"chatbot","content":[{"type":"text","text":"plan"},
           {"type":"text","text":"more"}],
           "tool_calls":[{"id":"a","name":"f\"x","parameters":"{\"q\": 1}"}]}]})",
       R"([{"role":"CHATBOT","tool_calls":[{"id":"0","type":"function","function":)"
       R"({"name":"f\\\"x","arguments":{"q":1}}}],"content":[)"
       R"({"type":"thinking","data":"plan","thinking":"plan"},)"
       R"({"type":"text","data":"more","text":"more"}],"tool_results":[]}])"},
      {"thinking first stays thinking; text without calls stays text",
       R"({"messages":[{"role":"chatbot","content":[{"type":"thinking","thinking":"t"},
           {"type":"text","text":"x"}],"tool_calls":[{"id":"a","name":"f","parameters":"{}"}]},
           {"role":"chatbot","content":[{"type":"text","text":"y"}]},
           {"role":"user","content":[{"type":"text","text":"u"},
            {"type":"image","image":{"template_placeholder":"<img>"}}]}]})",
       R"([{"role":"CHATBOT","tool_calls":[{"id":"0","type":"function","function":)"
       R"({"name":"f","arguments":{}}}],"content":[{"type":"thinking","data":"t","thinking":"t"},)"
       R"({"type":"text","data":"x","text":"x"}],"tool_results":[]},)"
       R"({"role":"CHATBOT","tool_calls":[],"content":[{"type":"text","data":"y","text":"y"}],)"
       R"("tool_results":[]},{"role":"USER","tool_calls":[],"content":[)"
       R"({"type":"text","data":"u","text":"u"},{"type":"image","data":"<img>","image":"<img>"}],)"
       R"("tool_results":[]}])"},
      {"a TOOL record becomes one tool message per number, first appearance first",
       R"({"messages":[{"role":"chatbot","tool_calls":[{"id":"a","name":"f","parameters":"{}"},
             {"id":"b","name":"f","parameters":"{}"},{"id":"c","name":"f","parameters":"{}"}]},
           {"role":"tool","tool_call_id":"c","content":[{"type":"text","text":"c1"}]},
           {"role":"tool","tool_call_id":"b","content":[{"type":"document","document":{"k":[1]}}]},
           {"role":"tool","tool_call_id":"c","content":[{"type":"text","text":"c2"}]},
           {"role":"user"}]})",
       R"([{"role":"CHATBOT","tool_calls":[)"
       R"({"id":"0","type":"function","function":{"name":"f","arguments":{}}},)"
       R"({"id":"1","type":"function","function":{"name":"f","arguments":{}}},)"
       R"({"id":"2","type":"function","function":{"name":"f","arguments":{}}}],)"
       R"("content":[],"tool_results":[]},)"
       R"({"role":"tool","tool_call_id":2,"content":[)"
       R"({"type":"document","document":{"data":{"content":"c1"}}},)"
       R"({"type":"document","document":{"data":{"content":"c2"}}}]},)"
       R"({"role":"tool","tool_call_id":1,"content":[)"
       R"({"type":"document","document":{"data":{"k":[1]}}}]},)"
       R"({"role":"USER","tool_calls":[],"content":[],"tool_results":[]}])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jinja_messages(c.config), c.expected) << c.name;
  }
}

// Converts one hand-made message value, as other input than messages_to_template's might be.
std::string convert_one(const char* message_text, bool vtx5_mode = false) {
  SplitToolMessages split_off;
  auto converted =
      convert_messages_for_jinja(3, testing::parse(message_text), vtx5_mode, split_off);
  if (!converted) {
    return converted.error().display();
  }
  std::string text = json::write(*converted);
  for (const auto& [position, message] : split_off) {
    text += " | " + std::to_string(position) + " " + json::write(message);
  }
  return text;
}

// Covers input that messages_to_template would not produce: tool calls as JSON texts with missing
// fields, items without a text type, other spellings of the tool role, extreme ids, and malformed
// results or documents. A tool_call_id of 9223372036854775807, the largest signed 64-bit value, is
// accepted, while 9223372036854775808 is rejected as an invalid id.
TEST(JinjaMessages, GuardAgainstOtherInput) {
  const Case cases[] = {
      {"tool-call text without id or name, with an empty text kept",
       R"({"role":"CHATBOT","tool_calls":["{\"parameters\": 5}",""]})",
       R"({"role":"CHATBOT","tool_calls":[{"id":null,"type":"function","function":)"
       R"({"name":"","arguments":5}},""]})"},
      {"items without type stay; a non-text type gives the empty key",
       R"({"role":"user","content":[{"data":"x"},{"type":7,"data":"y"},{"type":"text"}]})",
       R"({"role":"user","content":[{"data":"x"},{"type":7,"data":"y","":"y"},)"
       R"({"type":"text","text":null}]})"},
      {"tool role content untouched",
       R"({"role":"Tool","content":[{"type":"text","data":"x"}]})",
       R"({"role":"Tool","content":[{"type":"text","data":"x"}]})"},
      {"results split off with their position",
       R"({"role":"TOOL","tool_results":[{"tool_call_id":-4,"documents":["[1]"]},
           {"tool_call_id":9223372036854775807,"documents":[]}]})",
       R"({"role":"TOOL","tool_results":[{"tool_call_id":-4,"documents":["[1]"]},)"
       R"({"tool_call_id":9223372036854775807,"documents":[]}]})"
       R"( | 3 {"role":"tool","tool_call_id":-4,"content":[{"type":"document","document":)"
       R"({"data":[1]}}]} | 3 {"role":"tool","tool_call_id":9223372036854775807,"content":[]})"},
      {"a tool-call text that is not JSON", R"({"tool_calls":["{"]})",
       "JSON serialization error: EOF while parsing an object at line 1 column 1"},
      {"a tool-call number too large",
       R"({"tool_results":[{"tool_call_id":9223372036854775808,"documents":[]}]})",
       "Template validation error: Invalid tool call id in results during jinja conversion"},
      {"a result that is not an object", R"({"tool_results":[5]})",
       "Template validation error: Invalid tool call id in results during jinja conversion"},
      {"documents missing", R"({"tool_results":[{"tool_call_id":1}]})",
       "Template validation error: Invalid tool result documents during jinja conversion"},
      {"a document that is not a text", R"({"tool_results":[{"tool_call_id":1,"documents":[{}]}]})",
       "Template validation error: Invalid tool document format during jinja conversion"},
      {"a document that is not JSON",
       R"({"tool_results":[{"tool_call_id":1,"documents":["{} x"]}]})",
       "JSON serialization error: trailing characters at line 1 column 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert_one(c.config), c.expected) << c.name;
  }
  // With vtx5_mode set, the name is read from a tool_name key and its quote is not
  // backslash-escaped. Missing parameters give null arguments.
  EXPECT_EQ(convert_one(R"({"tool_calls":["{\"tool_name\": \"a\\\"b\"}"]})", true),
            R"({"tool_calls":[{"id":null,"type":"function","function":{"name":"a\"b",)"
            R"("arguments":null}}]})");
  // A message that is not an object comes back unchanged.
  EXPECT_EQ(convert_one("[1]"), "[1]");
}

// Tools are wrapped as function entries with the name's quote escaped, but the description and
// parameters keep "<T>". Documents have every key and string escaped with escaped_special_tokens,
// so "<T>" becomes "T" only there.
TEST(JinjaToolsAndDocuments, AreEscapedTheirOwnWay) {
  const json::Value config = testing::parse(R"({
      "available_tools":[{"name":"a\"b","description":"d<T>","parameters":{"p":"<T>"}}],
      "documents":[{"<T>":["<T>",2]}],
      "escaped_special_tokens":{"<T>":"T"}})");
  auto options = read_render_vtx4_options(config);
  ASSERT_TRUE(options.has_value());
  auto vars = get_jinja_vars({}, options->available_tools, options->documents,
                             options->escaped_special_tokens, true);
  ASSERT_TRUE(vars.has_value());
  EXPECT_EQ(json::write(json::Value(vars->tools)),
            R"([{"type":"function","function":{"name":"a\\\"b","description":"d<T>",)"
            R"("parameters":{"p":"<T>"}}}])");
  EXPECT_EQ(json::write(json::Value(vars->documents)), R"([{"T":["T",2]}])");
}

// bos_token is overwritten in place, and the missing flag keys are added after the existing ones.
// available_tools is copied into tools, or tools is null when absent. The schema text appears in
// response_format only when one is given.
TEST(JinjaSubstitutions, AddTheFixedKeys) {
  json::Object context = testing::parse(R"({"bos_token":"x","reasoning":"kept",
      "available_tools":[1]})").as_object();
  add_jinja_substitutions_common(context, false, std::string("{}"), std::nullopt);
  EXPECT_EQ(json::write(json::Value(context)),
            R"({"bos_token":"<BOS_TOKEN>","reasoning":"kept","available_tools":[1],)"
            R"("add_generation_prompt":true,"regen_tool_call_ids":false,)"
            R"("convert_first_system_msg":false,"tools":[1],)"
            R"("response_format":{"type":"json_object","schema":"{}"}})");

  json::Object bare;
  // On an empty context, add_generation_prompt is inserted before bos_token, and
  // ReasoningType::unknown gives reasoning false. In the call above, with no reasoning type, the
  // existing reasoning value "kept" stayed.
  add_jinja_substitutions_common(bare, true, std::nullopt, ReasoningType::unknown);
  EXPECT_EQ(json::write(json::Value(bare)),
            R"({"add_generation_prompt":true,"bos_token":"<BOS_TOKEN>",)"
            R"("regen_tool_call_ids":false,"convert_first_system_msg":false,"tools":null,)"
            R"("reasoning":false,"response_format":{"type":"json_object"}})");

  // For format 3, developer_preamble copies preamble. With citation_quality off, the existing
  // enable_citations value "mine" stays; once citation_quality is reset, it is overwritten with
  // true.
  RenderVtx3Options vtx3;
  vtx3.citation_quality = CitationQuality::off;
  json::Object context3 = testing::parse(R"({"enable_citations":"mine","preamble":"p"})")
                              .as_object();
  add_jinja_substitutions_vtx3(context3, vtx3);
  EXPECT_EQ(json::write(json::Value(context3)),
            R"({"enable_citations":"mine","preamble":"p","developer_preamble":"p"})");
  vtx3.citation_quality.reset();
  add_jinja_substitutions_vtx3(context3, vtx3);
  EXPECT_EQ(json::write(json::Value(context3)),
            R"({"enable_citations":true,"preamble":"p","developer_preamble":"p"})");

  // For format 4 with grounding reset, enable_citations is overwritten with false and
  // developer_preamble is added as null.
  RenderVtx4Options vtx4;
  vtx4.grounding.reset();
  json::Object context4 = testing::parse(R"({"enable_citations":true})").as_object();
  add_jinja_substitutions_vtx4(context4, vtx4);
  EXPECT_EQ(json::write(json::Value(context4)),
            R"({"enable_citations":false,"developer_preamble":null})");
}

}  // namespace
}  // namespace vt::templating
