// The template context of each format and engine: fixed keys in order over the caller's fields.
#include "templating/render_context.h"

#include <gtest/gtest.h>

#include <string>

#include "json/writer.h"
#include "templating/inline_config.h"

namespace vt::templating {
namespace {

// `config` is a render configuration for the format under test. `expected` must equal the context
// text exactly, so key order counts.
struct Case {
  const char* name;
  const char* config;
  const char* expected;  // compact JSON of the context
};

// Reads a format-3 configuration and returns its template context as text. Because of this, a key
// added to or dropped from the context changes the compared string.
std::string vtx3_context_text(const char* config_text) {
  return with_vtx3_options(config_text, [](const RenderVtx3Options& options) {
    return shown(vtx3_template_context(options));
  });
}

// Reads a format-4 configuration and returns its context as text. Format 5 always gets the Jinja
// keys: jinja is `use_jinja || vtx5_mode`, so vtx5_mode = true forces them on even when use_jinja
// is false.
std::string vtx4_context_text(const char* config_text, bool vtx5_mode = false) {
  return with_vtx4_options(config_text, [vtx5_mode](const RenderVtx4Options& options) {
    return shown(vtx4_template_context(options, options.use_jinja || vtx5_mode, vtx5_mode));
  });
}

TEST(RenderContext, Format3) {
  // In the second case the caller's keys x, messages and reasoning_options come first. "messages"
  // keeps its place but its value 5 is replaced by []. reasoning_options stays "mine" because
  // reasoning_type is unset. A null citation_quality gives a null citation_mode. In the Liquid
  // case, documents and tool parameters become JSON text with ", " and ": " separators. In the
  // Jinja case, bos_token is overwritten with "<BOS_TOKEN>" but enable_citations stays true.
  // reasoning_type "unknown" yields enabled false.
  const Case cases[] = {
      {"defaults", "{}",
       R"({"preamble":null,"messages":[],"documents":[],"available_tools":[],)"
       R"("citation_mode":"ON","safety_mode":null,"skip_preamble":false,"skip_thinking":false,)"
       R"("response_prefix":"","json_schema":null,"json_mode":false})"},
      {"caller fields keep their places; unset keys leave them alone",
       R"({"additional_template_fields":{"x":1,"messages":5,"reasoning_options":"mine"},
           "dev_instruction":"","safety_mode":"contextual","citation_quality":null,
           "response_prefix":"R","json_schema":"{}","json_mode":true,"skip_preamble":true})",
       R"({"x":1,"messages":[],"reasoning_options":"mine","preamble":"","documents":[],)"
       R"("available_tools":[],"citation_mode":null,"safety_mode":"CONTEXTUAL",)"
       R"("skip_preamble":true,"skip_thinking":false,"response_prefix":"R","json_schema":"{}",)"
       R"("json_mode":true})"},
      {"reasoning disabled", R"({"reasoning_type":"disabled","citation_quality":"off"})",
       R"({"preamble":null,"messages":[],"documents":[],"available_tools":[],)"
       R"("citation_mode":"OFF","safety_mode":null,"reasoning_options":{"enabled":false},)"
       R"("skip_preamble":false,"skip_thinking":true,"response_prefix":"","json_schema":null,)"
       R"("json_mode":false})"},
      {"liquid values",
       R"({"available_tools":[{"name":"t","description":"d","parameters":{"a":1}}],
           "documents":[{"k":"v"}],"reasoning_type":"enabled","safety_mode":"unknown"})",
       R"({"preamble":null,"messages":[],"documents":["{\"k\": \"v\"}"],)"
       R"("available_tools":[{"name":"t","definition":{"description":"d",)"
       R"("json_schema":"{\"a\": 1}"}}],"citation_mode":"ON","safety_mode":"UNKNOWN",)"
       R"("reasoning_options":{"enabled":true},"skip_preamble":false,"skip_thinking":false,)"
       R"("response_prefix":"","json_schema":null,"json_mode":false})"},
      {"jinja keys; citations off leaves the caller's enable_citations",
       R"({"use_jinja":true,"citation_quality":"off","dev_instruction":"P",
           "additional_template_fields":{"enable_citations":true,"bos_token":"x"},
           "available_tools":[{"name":"t","description":"d","parameters":{}}],
           "reasoning_type":"unknown","json_schema":"{}"})",
       R"({"enable_citations":true,"bos_token":"<BOS_TOKEN>","preamble":"P","messages":[],)"
       R"("documents":[],"available_tools":[{"type":"function","function":{"name":"t",)"
       R"("description":"d","parameters":{}}}],"citation_mode":"OFF","safety_mode":null,)"
       R"("reasoning_options":{"enabled":false},"skip_preamble":false,"skip_thinking":false,)"
       R"("response_prefix":"","json_schema":"{}","json_mode":false,)"
       R"("add_generation_prompt":true,"regen_tool_call_ids":false,)"
       R"("convert_first_system_msg":false,"tools":[{"type":"function","function":{"name":"t",)"
       R"("description":"d","parameters":{}}}],"reasoning":false,)"
       R"("response_format":{"type":"json_object","schema":"{}"},"developer_preamble":"P"})"},
  };
  // Exact equality on the compact text checks the key order as well as the values.
  for (const Case& c : cases) {
    EXPECT_EQ(vtx3_context_text(c.config), c.expected) << c.name;
  }
}

TEST(RenderContext, Formats4And5) {
  // The first case sets reasoning_type to enabled, yet no reasoning key appears, because the
  // Liquid context has none. With grounding disabled, the caller's enable_citations true becomes
  // false but keeps its first place. With grounding null, enable_citations is appended last as
  // false. In the multipart case the tool id "a" becomes index 0, and the parts become one
  // documents entry holding the text [{"content": "x"}].
  const Case cases[] = {
      {"defaults; reasoning never reaches the Liquid context", R"({"reasoning_type":"enabled"})",
       R"({"developer_instruction":null,"platform_instruction_override":null,"messages":[],)"
       R"("documents":[],"available_tools":[],"grounding":"ENABLED","response_prefix":"",)"
       R"("json_schema":null,"json_mode":false})"},
      {"jinja keys; grounding decides enable_citations",
       R"({"use_jinja":true,"grounding":"disabled","dev_instruction":"D",
           "platform_instruction":"P","json_mode":true,"reasoning_type":"enabled",
           "additional_template_fields":{"enable_citations":true,"reasoning_effort":"none"}})",
       R"({"enable_citations":false,"reasoning_effort":"none","developer_instruction":"D",)"
       R"("platform_instruction_override":"P","messages":[],"documents":[],)"
       R"("available_tools":[],"grounding":"DISABLED","response_prefix":"","json_schema":null,)"
       R"("json_mode":true,"add_generation_prompt":true,"bos_token":"<BOS_TOKEN>",)"
       R"("regen_tool_call_ids":false,"convert_first_system_msg":false,"tools":[],)"
       R"("reasoning":true,"response_format":{"type":"json_object"},)"
       R"("developer_preamble":"D"})"},
      {"grounding unset", R"({"use_jinja":true,"grounding":null})",
       R"({"developer_instruction":null,"platform_instruction_override":null,"messages":[],)"
       R"("documents":[],"available_tools":[],"grounding":null,"response_prefix":"",)"
       R"("json_schema":null,"json_mode":false,"add_generation_prompt":true,)"
       R"("bos_token":"<BOS_TOKEN>","regen_tool_call_ids":false,)"
       R"("convert_first_system_msg":false,"tools":[],"developer_preamble":null,)"
       R"("enable_citations":false})"},
      {"a multipart tool result is accepted in format 4",
       R"({"messages":[{"role":"tool","tool_call_id":"a","content":[{"type":"multipart",
           "multipart":[{"type":"text","text":"x"}]}]}]})",
       R"({"developer_instruction":null,"platform_instruction_override":null,"messages":[)"
       R"({"role":"TOOL","tool_calls":[],"content":[],"tool_results":[{"tool_call_id":0,)"
       R"("documents":["[{\"content\": \"x\"}]"]}]}],"documents":[],"available_tools":[],)"
       R"("grounding":"ENABLED","response_prefix":"","json_schema":null,"json_mode":false})"},
  };
  // Every case here reads in format-4 mode. Format 5 is checked separately below.
  for (const Case& c : cases) {
    EXPECT_EQ(vtx4_context_text(c.config), c.expected) << c.name;
  }
  // Format 5 copies tool-call names unescaped.
  const char* call = R"({"messages":[{"role":"chatbot",
      "tool_calls":[{"id":"a","name":"q\"n","parameters":"{}"}]}]})";
  // In format-5 mode the call's name reaches the context as q"n. Its compact JSON text therefore
  // shows only the one backslash that JSON needs before the quote.
  EXPECT_NE(vtx4_context_text(call, true).find(R"("name":"q\"n")"), std::string::npos);
  // In format-4 Liquid mode the call is held as one JSON text string, with ", " separators and the
  // call index "0" as its id. The name's quote is escaped again inside that string.
  EXPECT_NE(vtx4_context_text(call, false).find(R"("tool_calls":["{\"tool_call_id\": \"0\", )"
                                                R"(\"tool_name\": \"q\\\"n\")"),
            std::string::npos);
}

}  // namespace
}  // namespace vt::templating
