// The built-in Jinja templates given contexts that no render builds: role "assistant", a tool plan,
// message-level reasoning fields, content as one text or one object, tool-message items of other
// kinds, an error result, and the context keys left out so that the templates' own defaults apply
// (the first system message becomes the developer instruction; tool calls and results are numbered
// by position).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "jinja/environment.h"
#include "json/value.h"
#include "support/json_text.h"
#include "templating/builtin_templates.h"

namespace vt::templating {
namespace {

// Builds a Jinja environment that holds only `source`, under the name chat_template.jinja, then
// renders that template with `context`. Any error from building the environment, looking up the
// template or rendering is returned as the unexpected value, so the test can print its display
// text.
std::expected<std::string, jinja::Error> render(std::string_view source,
                                                const json::Value& context) {
  auto env = jinja::get_jinja_env("chat_template.jinja", source);
  if (!env) {
    return std::unexpected(env.error());
  }
  auto tpl = env->get_template("chat_template.jinja");
  if (!tpl) {
    return std::unexpected(tpl.error());
  }
  return (*tpl)->render(context);
}

// No bos_token, no convert_first_system_msg, no regen_tool_call_ids, no response_prefix.
constexpr std::string_view kFormat4Context = R"({"messages": [
  {"role": "system", "content": [{"type": "text", "text": "Be terse."}]},
  {"role": "user", "content": "Plain text content"},
  {"role": "assistant", "tool_plan": "Plan it.", "content": [],
   "tool_calls": [{"id": "x9", "type": "function", "function": {"name": "f", "arguments": {"a": 1}}},
                  {"id": "x10", "type": "function", "function": {"name": "g", "arguments": {}}}]},
  {"role": "tool", "tool_call_id": 7, "content": [{"type": "document", "document": {"data": {"r": 1}}}]},
  {"role": "tool", "tool_call_id": 8, "is_error": true, "content": []},
  {"role": "assistant", "reasoning": "Because.", "content": [{"type": "text", "text": "Done."}]}
], "add_generation_prompt": true})";

// Differs from the format-4 context in five ways: skip_preamble is set, the tool message holds a
// text item and an image item, no result is an error, reasoning comes as `thinking`, and the last
// assistant content is one object rather than a list.
constexpr std::string_view kFormat3Context = R"({"skip_preamble": true, "messages": [
  {"role": "system", "content": [{"type": "text", "text": "Be terse."}]},
  {"role": "user", "content": "Plain text content"},
  {"role": "assistant", "tool_plan": "Plan it.", "content": [],
   "tool_calls": [{"id": "x9", "type": "function", "function": {"name": "f", "arguments": {"a": 1}}},
                  {"id": "x10", "type": "function", "function": {"name": "g", "arguments": {}}}]},
  {"role": "tool", "tool_call_id": 7, "content": [{"type": "text", "text": "plain result"}, {"type": "image", "data": "<img>"}]},
  {"role": "assistant", "thinking": "Because.", "content": {"type": "text", "text": "Done."}}
], "add_generation_prompt": true})";

// The opening shared by the format-4 and format-5 expected prompts, with no BOS token in front. It
// holds an empty tool list, then the system message and the plain-text user content, each in a
// text block.
constexpr std::string_view kFormat4Preamble =
    "<|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|><|START_TEXT|># Available Tools\n```json\n[\n\n]\n```"
    "<|END_TEXT|><|END_OF_TURN_TOKEN|>"
    "<|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|><|START_TEXT|>Be "
    "terse.<|END_TEXT|><|END_OF_TURN_TOKEN|>"
    "<|START_OF_TURN_TOKEN|><|USER_TOKEN|><|START_TEXT|>Plain text "
    "content<|END_TEXT|><|END_OF_TURN_TOKEN|>";

// The tool calls are renumbered by position, so "x9" and "x10" become "0" and "1", and the tool
// plan becomes thinking. The results are matched by order, not by their ids 7 and 8: the
// document's data is result "0" of call "0", the empty result gives an empty results object, and
// is_error prints null in both entries. The text ends with an open chatbot turn for the generation
// prompt.
constexpr std::string_view kFormat4Turns =
    R"txt(<|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|><|START_THINKING|>Plan it.<|END_THINKING|><|START_ACTION|>[
    {"tool_call_id": "0", "tool_name": "f", "parameters": {"a": 1}},
    {"tool_call_id": "1", "tool_name": "g", "parameters": {}}
]<|END_ACTION|><|END_OF_TURN_TOKEN|><|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|><|START_TOOL_RESULT|>[
    {
        "tool_call_id": "0",
        "results": {
            "0": {"r": 1}
        },
        "is_error": null
    },
    {
        "tool_call_id": "1",
        "results": {
        },
        "is_error": null
    }
]<|END_TOOL_RESULT|><|END_OF_TURN_TOKEN|><|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|><|START_THINKING|>Because.<|END_THINKING|><|START_TEXT|>Done.<|END_TEXT|><|END_OF_TURN_TOKEN|><|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|>)txt";

// The same turns as zarn markup. Argument a is a JSON-typed value, g has no values, is_error reads
// "false" and "true" from the context, and the generation prompt ends inside an open thinking
// block.
constexpr std::string_view kFormat5Turns =
    R"txt(<|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|><|START_THINKING|>Plan it.<|END_THINKING|><zarn:tool_calls>)txt"
    R"txt(<zarn:tool_call id="0" name="f"><zarn:value name="a" type="json">1</zarn:value></zarn:tool_call>)txt"
    R"txt(<zarn:tool_call id="1" name="g"></zarn:tool_call></zarn:tool_calls><|END_OF_TURN_TOKEN|>)txt"
    R"txt(<|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|><zarn:tool_results><zarn:tool_result id="0" is_error="false">)txt"
    R"txt(<zarn:tool_result_item index="0">{"r": 1}</zarn:tool_result_item></zarn:tool_result>)txt"
    R"txt(<zarn:tool_result id="1" is_error="true"></zarn:tool_result></zarn:tool_results><|END_OF_TURN_TOKEN|>)txt"
    R"txt(<|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|><|START_THINKING|>Because.<|END_THINKING|><|START_TEXT|>Done.<|END_TEXT|>)txt"
    R"txt(<|END_OF_TURN_TOKEN|><|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|><|START_THINKING|>)txt";

// There is no tool-list preamble, because skip_preamble is set. The text result gains a content
// key, the image item stays as given, and the final text is wrapped in response tokens instead of
// text tokens.
constexpr std::string_view kFormat3Prompt =
    R"txt(<|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|>Be terse.<|END_OF_TURN_TOKEN|><|START_OF_TURN_TOKEN|><|USER_TOKEN|>Plain text content<|END_OF_TURN_TOKEN|><|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|><|START_THINKING|>Plan it.<|END_THINKING|><|START_ACTION|>[
    {"tool_call_id": "0", "tool_name": "f", "parameters": {"a": 1}},
    {"tool_call_id": "1", "tool_name": "g", "parameters": {}}
]<|END_ACTION|><|END_OF_TURN_TOKEN|><|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|><|START_TOOL_RESULT|>[
    {
        "tool_call_id": "7",
        "results": {
            "0": {"content": "plain result"},
            "1": {"type": "image", "data": "<img>"}
        },
        "is_error": null
    }
]<|END_TOOL_RESULT|><|END_OF_TURN_TOKEN|><|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|><|START_THINKING|>Because.<|END_THINKING|><|START_RESPONSE|>Done.<|END_RESPONSE|><|END_OF_TURN_TOKEN|><|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|>)txt";

// One template under test: its source, the JSON text of its context, and the exact prompt it must
// render.
struct InputsCase {
  std::string_view name;
  std::string_view source;
  std::string_view context;
  std::string expected;
};

TEST(BuiltinJinjaInputsTest, TemplatesApplyTheirOwnDefaultsAndReadEveryMessageShape) {
  // vtx4-v2 differs from vtx4-v1 only by the thinking token it opens after the generation prompt.
  // vtx5 shares the format-4 preamble but not the turns, and both format-3 templates must give the
  // same prompt.
  const InputsCase cases[] = {
      {"vtx4-v1", VTX4_V1_TEMPLATE, kFormat4Context,
       std::string(kFormat4Preamble) + std::string(kFormat4Turns)},
      {"vtx4-v2", VTX4_V2_TEMPLATE, kFormat4Context,
       std::string(kFormat4Preamble) + std::string(kFormat4Turns) + "<|START_THINKING|>"},
      {"vtx5", VTX5_TEMPLATE, kFormat4Context,
       std::string(kFormat4Preamble) + std::string(kFormat5Turns)},
      {"vtx3-v1", VTX3_V1_TEMPLATE, kFormat3Context, std::string(kFormat3Prompt)},
      {"vtx3-v3", VTX3_V3_TEMPLATE, kFormat3Context, std::string(kFormat3Prompt)},
  };
  for (const InputsCase& c : cases) {
    const auto rendered = render(c.source, testing::parse(c.context));
    // ASSERT ends the test at the first render failure, so any cases after it are not run.
    ASSERT_TRUE(rendered.has_value()) << c.name << ": " << rendered.error().display();
    EXPECT_EQ(*rendered, c.expected) << c.name;
  }
}

// Tool-call arguments given as an array instead of an object make each of the three format-5
// templates fail, with "invalid operation" somewhere in the error text.
TEST(BuiltinJinjaInputsTest, Format5ArgumentsThatAreNoObjectFailTheRender) {
  const json::Value context = testing::parse(R"({"messages": [{"role": "chatbot", "content": [],
      "tool_calls": [{"id": "1", "type": "function", "function": {"name": "f", "arguments": [1, 2]}}]}]})");
  for (const std::string_view source :
       {VTX5_TEMPLATE, VTX5_STRICT_TEMPLATE, VTX5_NO_ESCAPE_TEMPLATE}) {
    const auto rendered = render(source, context);
    ASSERT_FALSE(rendered.has_value());
    EXPECT_NE(rendered.error().display().find("invalid operation"), std::string::npos)
        << rendered.error().display();
  }
}

}  // namespace
}  // namespace vt::templating
