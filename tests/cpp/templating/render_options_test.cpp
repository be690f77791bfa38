/*
 * Checks that format-3 and format-4 render options are read from JSON, both as objects and in
 * positional array form. The failure texts name the path to the bad value and, for unknown keys,
 * list every accepted key. Empty input gives the defaults, a null unsets an optional field, and
 * enum names match whatever their letter case. Template strings are borrowed from the parsed JSON
 * value rather than copied, so that value must outlive the options that point into it.
 */
#include "templating/render_options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/reader.h"
#include "support/json_text.h"

namespace vt::templating {
namespace {

using testing::parse;

// Lists the 17 format-3 keys, in the order that the array form fills. An 18-element array is
// therefore one too many.
constexpr std::string_view kVtx3Keys =
    "one of `messages`, `template_id`, `template`, `template_jinja`, `use_jinja`, "
    "`dev_instruction`, `documents`, `available_tools`, `safety_mode`, `citation_quality`, "
    "`reasoning_type`, `skip_preamble`, `response_prefix`, `json_schema`, `json_mode`, "
    "`additional_template_fields`, `escaped_special_tokens`";
// Lists the 16 format-4 keys: platform_instruction and grounding replace safety_mode,
// citation_quality and skip_preamble. vtx5_mode is not among them, so it cannot be set from a
// configuration.
constexpr std::string_view kVtx4Keys =
    "one of `messages`, `template_id`, `template`, `template_jinja`, `use_jinja`, "
    "`dev_instruction`, `platform_instruction`, `documents`, `available_tools`, `grounding`, "
    "`reasoning_type`, `response_prefix`, `json_schema`, `json_mode`, "
    "`additional_template_fields`, `escaped_special_tokens`";

enum class Format { vtx3, vtx4 };

// Returns the display text of a read failure, or a fixed marker when reading succeeds. A case that
// should fail but does not then shows the marker as its actual value.
std::string read_failure(Format format, std::string_view text) {
  const json::Value value = parse(text);
  if (format == Format::vtx3) {
    auto options = read_render_vtx3_options(value);
    return options ? "(read without failure)" : options.error().display();
  }
  auto options = read_render_vtx4_options(value);
  return options ? "(read without failure)" : options.error().display();
}

// The enum failures echo the value lower-cased but not trimmed: 'Off ' is reported as 'off ', so
// the trailing space still causes the failure. Paths join keys with '.' and positions with [n]. An
// escaped-token key appears in the path as written. In [[], null, 1] position 2 is `template`, so
// the integer fails there. A 17-element array is too long for format 4, which has 16 keys.
TEST(RenderOptions, FailureTexts) {
  // Eighteen positions, each of a type its field accepts.
  const std::string array_of_18 =
      R"([[],null,"","",false,null,[],[],null,null,null,false,null,null,false,{},{},null])";
  // `input` is JSON text, and `expected` is the exact display text of the error it should produce.
  struct Case {
    Format format;
    std::string input;
    std::string expected;
  } cases[] = {
      {Format::vtx3, R"("x")", R"(invalid type: string "x", expected struct RenderVtx3Options)"},
      {Format::vtx4, "7", "invalid type: integer `7`, expected struct RenderVtx4Options"},
      {Format::vtx3, R"({"citation_quality":"Off "})",
       "citation_quality: invalid CitationQuality 'off ', expected one of: unknown, off, on"},
      {Format::vtx3, R"({"grounding":"ENABLED"})",
       "grounding: unknown field `grounding`, expected " + std::string(kVtx3Keys)},
      {Format::vtx4, R"({"skip_preamble":true})",
       "skip_preamble: unknown field `skip_preamble`, expected " + std::string(kVtx4Keys)},
      {Format::vtx4, R"({"vtx5_mode":true})",
       "vtx5_mode: unknown field `vtx5_mode`, expected " + std::string(kVtx4Keys)},
      {Format::vtx4, R"({"grounding":"on"})",
       "grounding: invalid Grounding 'on', expected one of: unknown, enabled, disabled"},
      {Format::vtx3, R"({"safety_mode":"Loose"})",
       "safety_mode: invalid SafetyMode 'loose', expected one of: unknown, none, strict, "
       "contextual"},
      {Format::vtx4, R"({"reasoning_type":1})",
       "reasoning_type: invalid type: integer `1`, expected a string"},
      {Format::vtx3, R"({"reasoning_type":"yes"})",
       "reasoning_type: invalid ReasoningType 'yes', expected one of: unknown, enabled, disabled"},
      {Format::vtx3, R"({"template":null})",
       "template: invalid type: null, expected a borrowed string"},
      {Format::vtx4, R"({"template_jinja":[]})",
       "template_jinja: invalid type: sequence, expected a borrowed string"},
      {Format::vtx3, R"({"use_jinja":1})",
       "use_jinja: invalid type: integer `1`, expected a boolean"},
      {Format::vtx3, R"({"documents":["x"]})",
       R"(documents[0]: invalid type: string "x", expected a map)"},
      {Format::vtx4, R"({"documents":{}})", "documents: invalid type: map, expected a sequence"},
      {Format::vtx3, R"({"escaped_special_tokens":{"<|x|>":5}})",
       "escaped_special_tokens.<|x|>: invalid type: integer `5`, expected a string"},
      {Format::vtx4, R"({"additional_template_fields":[]})",
       "additional_template_fields: invalid type: sequence, expected a map"},
      {Format::vtx3, R"({"available_tools":[{"name":"t","description":"d","parameters":"{}"}]})",
       R"(available_tools[0].parameters: invalid type: string "{}", expected a map)"},
      {Format::vtx3, R"({"messages":[{"role":"Bot"}]})",
       "messages[0].role: invalid Role 'bot', expected one of: unknown, system, user, chatbot, "
       "tool"},
      {Format::vtx4, R"({"messages":[{"role":"user"},{"content":[]}]})",
       "messages[1]: missing field `role`"},
      {Format::vtx3,
       R"({"messages":[{"role":"user","content":[{"type":"text"},{"type":"text"},{"type":"txt"}]}]})",
       "messages[0].content[2].type: invalid ContentType 'txt', expected one of: unknown, text, "
       "thinking, image, document, multipart"},
      {Format::vtx4,
       R"({"messages":[{"role":"user"},{"role":"user"},{"role":"chatbot","tool_calls":[{"id":"a","name":"n","parameters":null}]}]})",
       "messages[2].tool_calls[0].parameters: invalid type: null, expected a string"},
      {Format::vtx3, array_of_18, "invalid length 18, expected fewer elements in array"},
      {Format::vtx4, R"([[],null,"","",false,null,null,[],[],null,null,null,null,false,{},{},1])",
       "invalid length 17, expected fewer elements in array"},
      {Format::vtx3, R"([[], null, 1])",
       "[2]: invalid type: integer `1`, expected a borrowed string"},
  };
  // The input text labels each failure because several cases share a format.
  for (const Case& c : cases) {
    EXPECT_EQ(read_failure(c.format, c.input), c.expected) << c.input;
  }
}

// An empty object and an empty array must give the same defaults. An empty array fills no
// positions at all.
TEST(RenderOptions, EmptyObjectAndEmptyArrayGiveTheDefaults) {
  for (std::string_view text : {"{}", "[]"}) {
    const json::Value value = parse(text);
    auto vtx3 = read_render_vtx3_options(value);
    ASSERT_TRUE(vtx3.has_value()) << text;
    EXPECT_TRUE(vtx3->messages.empty());
    // Comparing data pointers shows that the default template is the built-in text itself, not a
    // copy of it.
    EXPECT_EQ(vtx3->template_.data(), VTX3_LIQUID_TEMPLATE.data());
    EXPECT_EQ(vtx3->template_jinja, "");
    EXPECT_FALSE(vtx3->use_jinja);
    // citation_quality defaults to on, not to unset, so only an explicit null clears it.
    EXPECT_EQ(vtx3->citation_quality, CitationQuality::on);
    // Every other optional field starts out empty.
    EXPECT_FALSE(vtx3->safety_mode || vtx3->reasoning_type || vtx3->template_id ||
                 vtx3->dev_instruction || vtx3->response_prefix || vtx3->json_schema);
    EXPECT_EQ(vtx3->additional_template_fields, json::Value(json::Object{}));

    auto vtx4 = read_render_vtx4_options(value);
    ASSERT_TRUE(vtx4.has_value()) << text;
    // Format 4 borrows its own built-in Liquid template, not the format-3 one.
    EXPECT_EQ(vtx4->template_.data(), VTX4_LIQUID_TEMPLATE.data());
    // grounding defaults to enabled in the same way that citation_quality defaults to on.
    EXPECT_EQ(vtx4->grounding, Grounding::enabled);
    EXPECT_FALSE(vtx4->platform_instruction || vtx4->reasoning_type);
    // vtx5_mode is never set by reading, since the key is rejected as unknown.
    EXPECT_FALSE(vtx4->vtx5_mode);
  }
}

// A null clears citation_quality even though its default is on. "STRICT" and "Disabled" still
// match their lower-case names.
TEST(RenderOptions, NullUnsetsAndNamesAreCaseBlind) {
  auto vtx3 = read_render_vtx3_options(
      parse(R"({"citation_quality":null,"template_id":null,"safety_mode":"STRICT",
                "reasoning_type":"Disabled"})"));
  ASSERT_TRUE(vtx3.has_value()) << vtx3.error().display();
  EXPECT_FALSE(vtx3->citation_quality.has_value());
  EXPECT_FALSE(vtx3->template_id.has_value());
  EXPECT_EQ(vtx3->safety_mode, SafetyMode::strict);
  EXPECT_EQ(vtx3->reasoning_type, ReasoningType::disabled);

  // "OFF" and "ENABLED" match off and enabled despite their letter case.
  EXPECT_EQ(read_render_vtx3_options(parse(R"({"citation_quality":"OFF"})"))->citation_quality,
            CitationQuality::off);
  EXPECT_EQ(read_render_vtx4_options(parse(R"({"grounding":"ENABLED"})"))->grounding,
            Grounding::enabled);
  // A null grounding clears the enabled default, in the same way a null citation_quality does in
  // format 3.
  EXPECT_FALSE(read_render_vtx4_options(parse(R"({"grounding":null})"))->grounding.has_value());
}

TEST(RenderOptions, ReadsEveryKeyAndBorrowsTheTemplates) {
  const json::Value value = parse(R"({
    "messages":[{"role":"system","content":[{"type":"text","text":"be brief"}]}],
    "template_id":"vtx4-v2","template":"{{ x }}","template_jinja":"{{ y }}","use_jinja":true,
    "dev_instruction":"dev","platform_instruction":"plat",
    "documents":[{"id":"d","body":{"k":[1]}}],
    "available_tools":[{"name":"t","description":"d","parameters":{"type":"object"}}],
    "grounding":"disabled","reasoning_type":"unknown","response_prefix":"p","json_schema":"{}",
    "json_mode":true,"additional_template_fields":{"z":1,"a":[true]},
    "escaped_special_tokens":{"<b>":"&lt;b&gt;","<a>":""}})");
  auto options = read_render_vtx4_options(value);
  ASSERT_TRUE(options.has_value()) << options.error().display();
  const json::Object& object = value.as_object();
  // The two template fields point into the parsed value's own strings. `value` must therefore stay
  // alive while `options` is used.
  EXPECT_EQ(options->template_.data(), object.find("template")->as_string().data());
  EXPECT_EQ(options->template_jinja.data(), object.find("template_jinja")->as_string().data());
  EXPECT_EQ(options->template_, "{{ x }}");
  EXPECT_EQ(options->messages.at(0).content.at(0).text, "be brief");
  EXPECT_EQ(options->template_id, "vtx4-v2");
  EXPECT_TRUE(options->use_jinja);
  EXPECT_EQ(options->dev_instruction, "dev");
  EXPECT_EQ(options->platform_instruction, "plat");
  // Each document is kept as the whole JSON value, including its nested body.
  EXPECT_EQ(options->documents,
            std::vector<json::Value>{*object.find("documents")->as_array().begin()});
  EXPECT_EQ(options->available_tools.at(0).parameters, parse(R"({"type":"object"})"));
  EXPECT_EQ(options->grounding, Grounding::disabled);
  EXPECT_EQ(options->reasoning_type, ReasoningType::unknown);
  EXPECT_EQ(options->response_prefix, "p");
  EXPECT_EQ(options->json_schema, "{}");
  EXPECT_TRUE(options->json_mode);
  EXPECT_EQ(options->additional_template_fields, parse(R"({"z":1,"a":[true]})"));
  // The expected map lists "<a>" first while the input lists "<b>" first, so the comparison does
  // not depend on input order. An empty replacement text is accepted.
  const EscapedSpecialTokens tokens = {{"<a>", ""}, {"<b>", "&lt;b&gt;"}};
  EXPECT_EQ(options->escaped_special_tokens, tokens);
}

TEST(RenderOptions, ArrayFormFillsPositionsInKeyOrder) {
  // Position 0 fills messages and position 1 fills template_id. Positions that are not given keep
  // their defaults.
  auto options = read_render_vtx3_options(parse(R"([[{"role":"user"}],"vtx3-v2"])"));
  ASSERT_TRUE(options.has_value()) << options.error().display();
  EXPECT_EQ(options->messages.size(), 1u);
  EXPECT_EQ(options->template_id, "vtx3-v2");
  // citation_quality keeps its default of on because the short array never reaches its position.
  EXPECT_EQ(options->citation_quality, CitationQuality::on);
}

}  // namespace
}  // namespace vt::templating
