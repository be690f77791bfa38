// The render operations: refusals, their order, and the choice of template.
#include "templating/render.h"

#include <gtest/gtest.h>

#include <string>

#include "json/value.h"
#include "support/golden.h"
#include "support/json_text.h"
#include "templating/template_ids.h"

namespace vt::templating {
namespace {

// The prompt, or the text a host shows for the failure.
std::string render_text(const char* operation, const char* config) {
  // Builds a golden-file object holding the operation name and the parsed configuration, then
  // renders it the way a golden file would be rendered.
  json::Object file;
  file.insert_or_assign("operation", operation);
  file.insert_or_assign("config", testing::parse(config));
  auto rendered = testing::render_golden_config(json::Value(std::move(file)));
  // Both the prompt and the failure come back as plain text, so a single EXPECT_EQ can check
  // either one.
  return rendered ? *rendered : rendered.error();
}

// `expected` is either the exact failure text or, in the Liquid-failure test, the start of it.
struct Refusal {
  const char* name;
  const char* operation;
  const char* config;
  const char* expected;
};

TEST(Render, RefusesInTheDocumentedOrder) {
  // In the second case, message 0 is a tool message without an id. The error still reports
  // multipart, so the multipart check runs before the message checks. In format 4 a bad message
  // wins over the unknown id "nope". In format 5 the Liquid refusal comes before a bad message,
  // and a format-4 id is refused before any message is looked at. Ids match case exactly, so
  // VTX3-V1 and VTX4-HF are unknown. The last case expects the argument parse error at column 3 of
  // "[1,".
  const Refusal cases[] = {
      {"format 3 refuses a multipart tool result", "render_vtx3",
       R"({"messages":[{"role":"tool","tool_call_id":"a","content":[{"type":"multipart",
           "multipart":[]}]}]})",
       "Render error: Template validation error: multipart content type is not supported for "
       "pontis 3"},
      {"multipart refusal before message checks", "render_vtx3",
       R"({"messages":[{"role":"tool"},{"role":"user","content":[{"type":"multipart"}]}]})",
       "Render error: Template validation error: multipart content type is not supported for "
       "pontis 3"},
      {"unknown id on the Jinja path", "render_vtx3",
       R"({"use_jinja":true,"template_id":"VTX3-V1"})",
       "Render error: Template validation error: unknown template id: VTX3-V1"},
      {"format 4: message errors before the template id", "render_vtx4",
       R"({"use_jinja":true,"template_id":"nope","messages":[{"role":"tool"}]})",
       "Render error: Template validation error: tool message[0] missing tool_call_id"},
      {"format 4: the upper-case id is unknown", "render_vtx4",
       R"({"use_jinja":true,"template_id":"VTX4-HF"})",
       "Render error: Template validation error: unknown template id: VTX4-HF"},
      {"format 5: the Liquid refusal before anything else", "render_vtx5",
       R"({"template":"{{ x }}","messages":[{"role":"tool"}]})",
       "Render error: Template validation error: VTX5 does not support liquid templates; use "
       "template_jinja or template_id instead"},
      {"format 5: a format-4 id before message checks", "render_vtx5",
       R"({"template_id":"vtx4-v1","messages":[{"role":"tool"}]})",
       "Render error: Template validation error: unknown template id: vtx4-v1"},
      {"format 5 checks messages like format 4", "render_vtx5",
       R"({"template_id":"vtx5-strict","messages":[{"role":"tool"}]})",
       "Render error: Template validation error: tool message[0] missing tool_call_id"},
      {"a Jinja conversion failure on the Jinja path", "render_vtx4",
       R"({"use_jinja":true,"messages":[{"role":"chatbot",
           "tool_calls":[{"id":"a","name":"f","parameters":"[1,"}]}]})",
       "Render error: JSON serialization error: EOF while parsing a value at line 1 column 3"},
  };
  // The case name labels each comparison because several cases share an operation.
  for (const Refusal& c : cases) {
    EXPECT_EQ(render_text(c.operation, c.config), c.expected) << c.name;
  }
}

TEST(Render, TemplateIdsMatchExactly) {
  // Both vtx4_hf and vtx4-hf give the same id, but the other templates accept only the exact
  // hyphenated spelling.
  EXPECT_EQ(VTX3JinjaTemplates::from_str("vtx3-v2"), VTX3JinjaTemplates::Id::vtx3_v2);
  EXPECT_EQ(VTX4JinjaTemplates::from_str("vtx4_hf"), VTX4JinjaTemplates::Id::vtx4_hf);
  EXPECT_EQ(VTX4JinjaTemplates::from_str("vtx4-hf"), VTX4JinjaTemplates::Id::vtx4_hf);
  // No trimming, case folding or underscore spelling is accepted for format 3, and an empty id is
  // refused as well.
  for (const char* id : {" vtx3-v1", "vtx3-v1 ", "Vtx3-v1", "vtx3_v1", ""}) {
    auto parsed = VTX3JinjaTemplates::from_str(id);
    ASSERT_FALSE(parsed.has_value()) << id;
    // The error text ends with the id exactly as given, so for "" it ends right after ": ".
    EXPECT_EQ(parsed.error().display(),
              std::string("Template validation error: unknown template id: ") + id);
  }
  // Each format's table refuses the ids of other formats, and the bare "vtx5" is not a format-4
  // id.
  EXPECT_FALSE(VTX4JinjaTemplates::from_str("vtx3-v1").has_value());
  EXPECT_FALSE(VTX4JinjaTemplates::from_str("vtx5").has_value());
  EXPECT_EQ(VTX5JinjaTemplates::from_str("vtx5-no-escape"), VTX5JinjaTemplates::Id::vtx5_no_escape);
  // Format 5 accepts vtx5-no-escape but not the underscore form of vtx5-strict.
  EXPECT_FALSE(VTX5JinjaTemplates::from_str("vtx5_strict").has_value());
}

// Turn bodies of the built-in Liquid templates that the golden prompts do not show.
TEST(Render, BuiltInLiquidToolCallTurns) {
  // The two chatbot turns each make one call, numbered 0 and 1 across the conversation. The first
  // turn has thinking and text, and the second has only an image.
  const char* config = R"({"messages":[
      {"role":"chatbot","content":[{"type":"thinking","thinking":"t"},{"type":"text","text":"x"}],
       "tool_calls":[{"id":"a","name":"f","parameters":"{}"}]},
      {"role":"chatbot","content":[{"type":"image","image":{"template_placeholder":"<img>"}}],
       "tool_calls":[{"id":"b","name":"f","parameters":"{}"}]}]})";
  // Builds the expected action block: a newline, four spaces of indent, one call object with the
  // given index, then a newline before the closing bracket.
  auto action = [](const char* index) {
    return std::string(R"(<|START_ACTION|>[)") + "\n    " + R"({"tool_call_id": ")" + index +
           R"(", "tool_name": "f", "parameters": {}})" + "\n" + "]<|END_ACTION|>";
  };
  const std::string calls_a = action("0");
  const std::string calls_b = action("1");
  // Formats 3 and 4 are both expected to render these turns with the same text.
  for (const char* operation : {"render_vtx3", "render_vtx4"}) {
    const std::string prompt = render_text(operation, config);
    // END_THINKING is followed directly by the action, so the turn's text "x" does not appear
    // between them.
    EXPECT_NE(prompt.find("<|CHATBOT_TOKEN|><|START_THINKING|>t<|END_THINKING|>" + calls_a),
              std::string::npos)
        << operation << ": " << prompt;
    // The image-only turn goes straight from the chatbot token to its action, with no text between
    // them.
    EXPECT_NE(prompt.find("<|CHATBOT_TOKEN|>" + calls_b), std::string::npos)
        << operation << ": " << prompt;
  }
}

TEST(Render, LiquidFailuresCarryTheEngineText) {
  // The third case uses the largest unsigned 64-bit integer, which the Liquid engine is expected
  // to reject. Cases whose engine text may carry more detail give only the prefix up to "liquid:
  // ".
  const Refusal cases[] = {
      {"a chatbot turn with thinking only has no response text", "render_vtx3",
       R"({"messages":[{"role":"chatbot","content":[{"type":"thinking","thinking":"t"}]}]})",
       "Render error: Template parsing error: liquid: Unknown index\n"},
      {"a chatbot turn without content", "render_vtx4", R"({"messages":[{"role":"chatbot"}]})",
       "Render error: Template parsing error: liquid: Unknown index\n"},
      {"an integer the engine cannot hold", "render_vtx4",
       R"({"additional_template_fields":{"n":18446744073709551615}})",
       "Render error: Template parsing error: liquid: "},
      {"a caller's template that does not parse", "render_vtx3", R"({"template":"{% if %}"})",
       "Render error: Template parsing error: liquid: "},
      {"a caller's template printing an absent variable", "render_vtx4",
       R"({"template":"{{ nope }}"})",
       "Render error: Template parsing error: liquid: Unknown variable\n"},
  };
  for (const Refusal& c : cases) {
    // A prefix check is used because only the start of the engine's message is fixed. The render
    // runs a second time just to print the full text on failure.
    EXPECT_TRUE(render_text(c.operation, c.config).starts_with(c.expected))
        << c.name << ": " << render_text(c.operation, c.config);
  }
  // Negative integers and non-integers do reach the Liquid template, which prints them as -5 and
  // 1.5.
  EXPECT_EQ(render_text("render_vtx4", R"({"template":"{{ n }} {{ m }}",
                                           "additional_template_fields":{"n":-5,"m":1.5}})"),
            "-5 1.5");
}

TEST(Render, JinjaPathRendersTheChosenText) {
  const struct {
    const char* name;
    const char* operation;
    const char* config;
    const char* expected;
  } cases[] = {
      {"caller fields reach the template", "render_vtx4",
       R"({"use_jinja":true,"template_jinja":"{{ reasoning_effort }}|{{ bos_token }}",
           "additional_template_fields":{"reasoning_effort":"none","bos_token":"mine"}})",
       "none|<BOS_TOKEN>"},
      {"format 5 takes template_jinja when the Liquid template changed", "render_vtx5",
       R"({"template":"{{ x }}","template_jinja":"J{{ enable_citations }}"})", "Jtrue"},
      {"format 5 copies tool-call names unescaped", "render_vtx5",
       R"({"template_jinja":"{{ messages[0].tool_calls[0].function.name }}",
           "messages":[{"role":"chatbot",
                        "tool_calls":[{"id":"a","name":"q\"n","parameters":"{}"}]}]})",
       "q\"n"},
      {"format 4 escapes them", "render_vtx4",
       R"({"use_jinja":true,"template_jinja":"{{ messages[0].tool_calls[0].function.name }}",
           "messages":[{"role":"chatbot",
                        "tool_calls":[{"id":"a","name":"q\"n","parameters":"{}"}]}]})",
       "q\\\"n"},
      {"format 3 with citations off keeps the caller's enable_citations", "render_vtx3",
       R"({"use_jinja":true,"citation_quality":"off","template_jinja":"{{ enable_citations }}",
           "additional_template_fields":{"enable_citations":"kept"}})",
       "kept"},
  };
  // Each case must render to exactly the expected text.
  for (const auto& c : cases) {
    EXPECT_EQ(render_text(c.operation, c.config), c.expected) << c.name;
  }
}

TEST(Render, JinjaFailuresCarryTheEngineText) {
  const std::string syntax =
      render_text("render_vtx4", R"({"use_jinja":true,"template_jinja":"\n{% if %}"})");
  EXPECT_TRUE(syntax.starts_with("Render error: Template parsing error: syntax error")) << syntax;
  EXPECT_TRUE(syntax.ends_with(" (in chat_template.jinja:2)")) << syntax;
  const std::string undefined =
      render_text("render_vtx3", R"({"use_jinja":true,"template_jinja":"{{ x.y }}"})");
  EXPECT_TRUE(undefined.starts_with("Render error: Template parsing error: ")) << undefined;
  EXPECT_TRUE(undefined.ends_with(" (in chat_template.jinja:1)")) << undefined;
}

// Configurations that must render alike, whatever the engines make of them.
TEST(Render, ChoosesTheTemplateByTheTable) {
  // Each case renders two configurations and requires them to give identical text, whether that is
  // a prompt or a failure. The built-in templates' output is never written out here.
  const struct {
    const char* name;
    const char* operation;
    const char* config;
    const char* same_as;
  } cases[] = {
      {"Liquid path ignores an unknown id", "render_vtx3", R"({"template_id":"nope"})", "{}"},
      {"Liquid path ignores template_jinja", "render_vtx4", R"({"template_jinja":"x"})", "{}"},
      {"an id wins over template_jinja", "render_vtx3",
       R"({"use_jinja":true,"template_id":"vtx3-v2","template_jinja":"x"})",
       R"({"use_jinja":true,"template_id":"vtx3-v2"})"},
      {"both spellings of vtx4-hf", "render_vtx4", R"({"use_jinja":true,"template_id":"vtx4_hf"})",
       R"({"use_jinja":true,"template_id":"vtx4-hf"})"},
      {"format 5 defaults to its own template", "render_vtx5", "{}", R"({"template_id":"vtx5"})"},
      {"format 5 with use_jinja defaults alike", "render_vtx5", R"({"use_jinja":true})",
       R"({"template_id":"vtx5"})"},
      {"format 3 defaults to vtx3-v1 on the Jinja path", "render_vtx3", R"({"use_jinja":true})",
       R"({"use_jinja":true,"template_id":"vtx3-v1"})"},
      {"format 4 defaults to vtx4-v1 on the Jinja path", "render_vtx4", R"({"use_jinja":true})",
       R"({"use_jinja":true,"template_id":"vtx4-v1"})"},
      {"format 5: a template id wins over a changed Liquid template", "render_vtx5",
       R"({"template":"{{ x }}","template_id":"vtx5-strict"})", R"({"template_id":"vtx5-strict"})"},
      {"format 5 with use_jinja ignores a changed Liquid template", "render_vtx5",
       R"({"use_jinja":true,"template":"{{ x }}"})", R"({"template_id":"vtx5"})"},
      {"format 5 takes template_jinja over a changed template", "render_vtx5",
       R"({"template":"{{ x }}","template_jinja":"J"})", R"({"template_jinja":"J"})"},
  };
  // The same operation renders both sides, so any difference comes from the configuration alone.
  for (const auto& c : cases) {
    EXPECT_EQ(render_text(c.operation, c.config), render_text(c.operation, c.same_as)) << c.name;
  }
}

}  // namespace
}  // namespace vt::templating
