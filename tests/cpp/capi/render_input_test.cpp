// The C render records as the core sees them: the same records that the JSON reader makes of the
// same configuration, and the fallbacks of the C face.
#include "capi/render_input.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/json_text.h"
#include "templating/render_options.h"
#include "util/internal_failure.h"
#include "varrow_tarvo.h"

// Records are written with designated initializers and the rest left zero, as a C host writes them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vt::capi {
namespace {

using model::Content;
using model::ContentType;
using templating::RenderVtx3Options;
using templating::RenderVtx4Options;

// Compares only the fields both option types share; each test checks its type's own fields
// separately.
template <class Options>
void expect_same_options(const Options& actual, const Options& expected) {
  EXPECT_EQ(actual.messages, expected.messages);
  EXPECT_EQ(actual.template_id, expected.template_id);
  EXPECT_EQ(actual.template_, expected.template_);
  EXPECT_EQ(actual.template_jinja, expected.template_jinja);
  EXPECT_EQ(actual.use_jinja, expected.use_jinja);
  EXPECT_EQ(actual.dev_instruction, expected.dev_instruction);
  EXPECT_EQ(actual.documents, expected.documents);
  EXPECT_EQ(actual.available_tools, expected.available_tools);
  EXPECT_EQ(actual.reasoning_type, expected.reasoning_type);
  EXPECT_EQ(actual.response_prefix, expected.response_prefix);
  EXPECT_EQ(actual.json_schema, expected.json_schema);
  EXPECT_EQ(actual.json_mode, expected.json_mode);
  EXPECT_EQ(actual.additional_template_fields, expected.additional_template_fields);
  EXPECT_EQ(actual.escaped_special_tokens, expected.escaped_special_tokens);
}

// One conversation touching every record: text, thinking, image, document, multipart, tool calls
// and their results, citations with sources.
struct Conversation {
  // The arrays point at sibling members, so a copy's pointers would still lead into the original
  // object; each test builds one in place.
  CImage image{"<image_0>"};
  // Type codes as matched by the JSON below: 1 text, 2 thinking, 3 image, 4 document, 5 multipart.
  CContent parts[2] = {{.type = 1, .text = "part one"}, {.type = 3, .image = &image}};
  CContent user_content[3] = {
      {.type = 1, .text = "What is the tide?"},
      {.type = 4, .document = R"({"title": "Tides", "text": "High at 6"})"},
      {.type = 5, .multipart = parts, .multipart_len = 2},
  };
  CToolCall calls[1] = {{"call_1", "tides", R"({"port": "Brest"})"}};
  CContent thinking[1] = {{.type = 2, .thinking = "I should look it up."}};
  CContent results[1] = {{.type = 4, .document = R"({"time": "06:40"})"}};
  size_t indices[2] = {0, 2};
  // tool_call_index 1, then indices {0, 2} and their count 2.
  CSource sources[1] = {{1, indices, 2}};
  // start 3, end 9, text, sources with count 1, is_thinking false.
  CFilterCitation citations[1] = {{3, 9, const_cast<char*>("at 6:40"), sources, 1, false}};
  CContent answer[1] = {{.type = 1, .text = "It is at 6:40."}};
  // Role codes as matched by the JSON: 2 user, 3 chatbot, 4 tool.
  CMessage messages[4] = {
      {.role = 2, .content = user_content, .content_len = 3},
      {.role = 3, .content = thinking, .content_len = 1, .tool_calls = calls, .tool_calls_len = 1},
      {.role = 4, .content = results, .content_len = 1, .tool_call_id = "call_1"},
      {.role = 3, .content = answer, .content_len = 1, .citations = citations, .citations_len = 1},
  };
  const char* documents[2] = {R"({"id": "doc-a", "n": 1.5})", R"({"id": "doc-b"})"};
  CTool tools[1] = {{"tides", "Tide times", R"({"type": "object", "properties": {}})"}};
};

constexpr std::string_view kConversationJson = R"({
  "messages": [
    {"role": "user", "content": [
      {"type": "text", "text": "What is the tide?"},
      {"type": "document", "document": {"title": "Tides", "text": "High at 6"}},
      {"type": "multipart", "multipart": [
        {"type": "text", "text": "part one"},
        {"type": "image", "image": {"template_placeholder": "<image_0>"}}]}]},
    {"role": "chatbot", "content": [{"type": "thinking", "thinking": "I should look it up."}],
     "tool_calls": [{"id": "call_1", "name": "tides", "parameters": "{\"port\": \"Brest\"}"}]},
    {"role": "tool", "tool_call_id": "call_1",
     "content": [{"type": "document", "document": {"time": "06:40"}}]},
    {"role": "chatbot", "content": [{"type": "text", "text": "It is at 6:40."}],
     "citations": [{"start_index": 3, "end_index": 9, "text": "at 6:40", "is_thinking": false,
                    "sources": [{"tool_call_index": 1, "tool_result_indices": [0, 2]}]}]}],
  "documents": [{"id": "doc-a", "n": 1.5}, {"id": "doc-b"}],
  "available_tools": [{"name": "tides", "description": "Tide times",
                       "parameters": {"type": "object", "properties": {}}}],
  "template_id": "vtx4-v2", "template_jinja": "{{ x }}", "use_jinja": true,
  "dev_instruction": "Be brief.", "platform_instruction": "", "grounding": "disabled",
  "reasoning_type": "enabled", "response_prefix": "Sure", "json_schema": "{}", "json_mode": true,
  "additional_template_fields": {"tone": "dry", "n": [1, {"b": null}]},
  "escaped_special_tokens": {"<|START|>": "<START>", "<|END|>": "<END>"}
})";

TEST(RenderInput, Vtx4RecordMatchesTheJsonReading) {
  Conversation c;
  // template_ is set but use_jinja is on, so conversion replaces it with the default Liquid
  // template, which the JSON reading (no "template" key) also gets. grounding 2 is "disabled" and
  // reasoning_type 1 is "enabled". The extra "n": 5 token is not a string and is dropped, so the
  // record still matches the JSON's two tokens.
  const CRenderVtx4Options options{
      .messages = c.messages,
      .messages_len = 4,
      .template_id = "vtx4-v2",
      .template_ = "ignored on the Jinja path",
      .template_jinja = "{{ x }}",
      .use_jinja = true,
      .dev_instruction = "Be brief.",
      .platform_instruction = "",
      .documents = c.documents,
      .documents_len = 2,
      .available_tools = c.tools,
      .available_tools_len = 1,
      .grounding = 2,
      .has_grounding = true,
      .reasoning_type = 1,
      .has_reasoning_type = true,
      .response_prefix = "Sure",
      .json_schema = "{}",
      .json_mode = true,
      .additional_template_fields = R"({"tone": "dry", "n": [1, {"b": null}]})",
      .escaped_special_tokens = R"({"<|START|>": "<START>", "<|END|>": "<END>", "n": 5})",
  };
  const json::Value json = testing::parse(kConversationJson);
  auto expected = templating::read_render_vtx4_options(json);
  ASSERT_TRUE(expected.has_value()) << expected.error().display();
  const RenderVtx4Options converted = convert_vtx4_options(options);
  expect_same_options(converted, *expected);
  EXPECT_EQ(converted.platform_instruction, expected->platform_instruction);
  EXPECT_EQ(converted.grounding, expected->grounding);
  EXPECT_FALSE(converted.vtx5_mode);
}

TEST(RenderInput, Vtx3RecordMatchesTheJsonReading) {
  Conversation c;
  // messages_len 1 takes only the first message, the user turn. safety_mode 3 is "contextual" and
  // citation_quality 1 is "off".
  const CRenderVtx3Options options{
      .messages = c.messages,
      .messages_len = 1,
      .template_ = "{{ messages }}",
      .template_jinja = "",
      .safety_mode = 3,
      .has_safety_mode = true,
      .citation_quality = 1,
      .has_citation_quality = true,
      .skip_preamble = true,
  };
  const json::Value json = testing::parse(R"({
    "messages": [{"role": "User", "content": [
      {"type": "text", "text": "What is the tide?"},
      {"type": "document", "document": {"title": "Tides", "text": "High at 6"}},
      {"type": "multipart", "multipart": [
        {"type": "text", "text": "part one"},
        {"type": "image", "image": {"template_placeholder": "<image_0>"}}]}]}],
    "template": "{{ messages }}", "safety_mode": "contextual", "citation_quality": "off",
    "skip_preamble": true})");
  auto expected = templating::read_render_vtx3_options(json);
  ASSERT_TRUE(expected.has_value()) << expected.error().display();
  const RenderVtx3Options converted = convert_vtx3_options(options);
  expect_same_options(converted, *expected);
  EXPECT_EQ(converted.safety_mode, expected->safety_mode);
  EXPECT_EQ(converted.citation_quality, expected->citation_quality);
  EXPECT_EQ(converted.skip_preamble, expected->skip_preamble);
}

TEST(RenderInput, AllZeroRecordsGiveTheDefaults) {
  // Zero flags give the defaults: citation_quality on and no safety mode.
  const CRenderVtx3Options vtx3{.template_ = "", .template_jinja = ""};
  expect_same_options(convert_vtx3_options(vtx3), RenderVtx3Options{});
  const RenderVtx3Options converted3 = convert_vtx3_options(vtx3);
  EXPECT_EQ(converted3.citation_quality, templating::CitationQuality::on);
  EXPECT_FALSE(converted3.safety_mode.has_value());

  // Codes are ignored while their flags are off.
  const CRenderVtx4Options vtx4{
      .template_ = "", .template_jinja = "", .grounding = 2, .reasoning_type = 1};
  const RenderVtx4Options converted4 = convert_vtx4_options(vtx4);
  expect_same_options(converted4, RenderVtx4Options{});
  EXPECT_EQ(converted4.grounding, templating::Grounding::enabled);
  EXPECT_FALSE(converted4.reasoning_type.has_value());
  EXPECT_FALSE(converted4.platform_instruction.has_value());
}

TEST(RenderInput, TemplateChoiceFollowsUseJinja) {
  const struct {
    bool use_jinja;
    const char* liquid;
    const char* jinja;
    std::string_view expected_liquid;
    std::string_view expected_jinja;
  } cases[] = {
      {false, "custom", "", "custom", ""},
      {true, "custom", "", templating::VTX4_LIQUID_TEMPLATE, ""},
      {false, "", "{{ j }}", templating::VTX4_LIQUID_TEMPLATE, "{{ j }}"},
      {true, "custom", "{{ j }}", templating::VTX4_LIQUID_TEMPLATE, "{{ j }}"},
  };
  for (const auto& c : cases) {
    const CRenderVtx4Options options{
        .template_ = c.liquid, .template_jinja = c.jinja, .use_jinja = c.use_jinja};
    const RenderVtx4Options converted = convert_vtx4_options(options);
    EXPECT_EQ(converted.template_, c.expected_liquid) << c.liquid << " " << c.use_jinja;
    EXPECT_EQ(converted.template_jinja, c.expected_jinja) << c.jinja << " " << c.use_jinja;
  }
}

TEST(RenderInput, IllFormedTemplatesAreInternalFailures) {
  const struct {
    const char* liquid;
    const char* jinja;
    bool use_jinja;
    std::string message;
  } cases[] = {
      {"a\xFF", "", false, "template is not valid UTF-8 (byte 1)"},
      {"a\xFF", "", true, "template is not valid UTF-8 (byte 1)"},
      {"", "{{ x }}\xC3", true, "template_jinja is not valid UTF-8 (byte 7)"},
      {"", "\xED\xA0\x80", false, "template_jinja is not valid UTF-8 (byte 0)"},
  };
  for (const auto& c : cases) {
    const CRenderVtx4Options vtx4{
        .template_ = c.liquid, .template_jinja = c.jinja, .use_jinja = c.use_jinja};
    try {
      convert_vtx4_options(vtx4);
      ADD_FAILURE() << "no failure for " << c.message;
    } catch (const InternalFailure& failure) {
      EXPECT_EQ(failure.message(), c.message);
    }
    const CRenderVtx3Options vtx3{
        .template_ = c.liquid, .template_jinja = c.jinja, .use_jinja = c.use_jinja};
    EXPECT_THROW(convert_vtx3_options(vtx3), InternalFailure) << c.message;
  }
}

TEST(RenderInput, OtherTextsAreDecodedLeniently) {
  // Lenient decoding puts U+FFFD (EF BF BD) in place of each ill-formed sequence. The truncated
  // "\xE2\x82" becomes a single replacement, not two.
  CContent content{.type = 1, .text = "f\xFFo", .thinking = "\xE2\x82"};
  const Content converted = convert_ccontent(content);
  EXPECT_EQ(converted.text, "f\xEF\xBF\xBDo");
  EXPECT_EQ(converted.thinking, "\xEF\xBF\xBD");

  // Inside a JSON text too: the ill-formed byte becomes U+FFFD before the text is read.
  const CRenderVtx4Options options{.template_id = "vtx\xC0",
                                   .template_ = "",
                                   .template_jinja = "",
                                   .additional_template_fields = "{\"k\": \"v\xFF\"}"};
  const RenderVtx4Options record = convert_vtx4_options(options);
  EXPECT_EQ(record.template_id, "vtx\xEF\xBF\xBD");
  EXPECT_EQ(record.additional_template_fields, testing::parse("{\"k\": \"v\xEF\xBF\xBD\"}"));
}

// For example, depth 3 gives "[[[]]]".
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(RenderInput, JsonTextsAndTheirFallbacks) {
  // Counting the enclosing object, deep nests 128 levels and is refused, while shallow nests 127
  // and is read.
  const std::string deep = "{\"a\": " + nested_arrays(127) + "}";
  const std::string shallow = "{\"a\": " + nested_arrays(126) + "}";
  const struct {
    const char* text;
    bool is_value;
    bool is_object;
  } cases[] = {
      {nullptr, false, false},       {"", false, false},     {"{", false, false},
      {"[1]", true, false},          {" {} ", true, true},   {"{} {}", false, false},
      {"[]", true, false},           {"\"x\"", true, false}, {deep.c_str(), false, false},
      {shallow.c_str(), true, true},
  };
  for (const auto& c : cases) {
    const std::string shown = c.text == nullptr ? "NULL" : std::string(c.text).substr(0, 20);
    EXPECT_EQ(parse_json_value(c.text).has_value(), c.is_value) << shown;
    EXPECT_EQ(parse_json_object(c.text).has_value(), c.is_object) << shown;
  }
  // The parsed object keeps the key order of the text.
  EXPECT_EQ(*parse_json_object(R"({"b": 1, "a": 2})"), testing::parse(R"({"b": 1, "a": 2})"));

  // A document content item is dropped unless it is an object; a request document keeps its
  // place as an empty object.
  for (const char* text : {"[]", "[1]", "{", "7"}) {
    EXPECT_FALSE(convert_ccontent(CContent{.type = 4, .document = text}).document) << text;
  }
  // The NULL and every non-object document become an empty object, so all five places remain.
  const char* documents[] = {"[]", nullptr, "{", R"({"id": "x"})", "[1]"};
  const CRenderVtx3Options options{
      .template_ = "",
      .template_jinja = "",
      .documents = documents,
      .documents_len = 5,
      .additional_template_fields = "[1]",
      .escaped_special_tokens = R"({"<a>": "&lt;a&gt;", "n": 1, "b": null, "<c>": "c"})",
  };
  const RenderVtx3Options record = convert_vtx3_options(options);
  const json::Value empty = json::Object{};
  const std::vector<json::Value> expected_documents = {empty, empty, empty,
                                                       testing::parse(R"({"id": "x"})"), empty};
  EXPECT_EQ(record.documents, expected_documents);
  // additional_template_fields that is not an object becomes an empty object.
  EXPECT_EQ(record.additional_template_fields, empty);
  // Entries whose value is not a string ("n": 1, "b": null) are dropped.
  const templating::EscapedSpecialTokens expected_tokens = {{"<a>", "&lt;a&gt;"}, {"<c>", "c"}};
  EXPECT_EQ(record.escaped_special_tokens, expected_tokens);

  // NULL or non-object tool parameters both give an empty object.
  const CTool tools[] = {{"t", "d", nullptr}, {"t", "d", "[1]"}};
  for (const CTool& tool : tools)
    EXPECT_EQ(convert_ctool(tool).parameters, empty);
  // Tool-call arguments stay the caller's text, unread.
  EXPECT_EQ(convert_ctool_call(CToolCall{"1", "f", "{not json"}).parameters, "{not json");
}

TEST(RenderInput, ArraysNeedPointerAndCount) {
  CContent items[1] = {{.type = 1, .text = "x"}};
  // An array counts only when both the pointer and the count are non-zero. A NULL pointer with
  // count 3 and a real pointer with count 0 both give no items.
  CMessage message{.role = 2, .content = nullptr, .content_len = 3};
  EXPECT_TRUE(convert_cmessage(message).content.empty());
  message = {.role = 2, .content = items, .content_len = 0};
  EXPECT_TRUE(convert_cmessage(message).content.empty());
  message = {.role = 2, .content = items, .content_len = 1};
  EXPECT_EQ(convert_cmessage(message).content.size(), 1u);

  // Multipart alone tells a present, empty list from an absent one.
  EXPECT_FALSE(convert_ccontent(CContent{.type = 5, .multipart_len = 2}).multipart);
  const Content empty_parts = convert_ccontent(CContent{.type = 5, .multipart = items});
  ASSERT_TRUE(empty_parts.multipart);
  EXPECT_TRUE(empty_parts.multipart->empty());

  size_t indices[1] = {4};
  // The first source has a NULL index pointer with count 2, and the second a pointer with count 0.
  // Both give no indices.
  CSource sources[2] = {{1, nullptr, 2}, {2, indices, 0}};
  CFilterCitation citation{.text = nullptr, .sources = sources, .sources_len = 2};
  const model::FilterCitation converted = convert_ccitation(citation);
  // A NULL citation text becomes an empty string.
  EXPECT_EQ(converted.text, "");
  ASSERT_EQ(converted.sources.size(), 2u);
  EXPECT_TRUE(converted.sources[0].tool_result_indices.empty());
  EXPECT_TRUE(converted.sources[1].tool_result_indices.empty());
  EXPECT_TRUE(converted.sources[1].document_ids.empty());
}

TEST(RenderInput, CodesOutsideTheListAreUnknown) {
  // Codes outside the known range, such as 9 or -1, map to unknown; 4 is still tool.
  EXPECT_EQ(convert_cmessage(CMessage{.role = 9}).role, model::Role::unknown);
  EXPECT_EQ(convert_cmessage(CMessage{.role = -1}).role, model::Role::unknown);
  EXPECT_EQ(convert_cmessage(CMessage{.role = 4}).role, model::Role::tool);
  EXPECT_EQ(convert_ccontent(CContent{.type = 6}).type, ContentType::unknown);
  const CRenderVtx4Options options{
      .template_ = "", .template_jinja = "", .grounding = 3, .has_grounding = true};
  // The flag is on, but code 3 is outside the grounding list, so it maps to unknown.
  EXPECT_EQ(convert_vtx4_options(options).grounding, templating::Grounding::unknown);
}

TEST(RenderInput, MultipartNestingIsBounded) {
  // Two more records than the limit, so both chains below fit. link(n) nests the first n records,
  // and the last one has no parts.
  std::vector<CContent> chain(kMaxMultipartDepth + 2, CContent{.type = 5});
  const auto link = [&](std::size_t levels) {
    for (std::size_t i = 0; i + 1 < levels; ++i) {
      chain[i].multipart = &chain[i + 1];
      chain[i].multipart_len = 1;
    }
    chain[levels - 1].multipart = nullptr;
    chain[levels - 1].multipart_len = 0;
  };
  // A chain of kMaxMultipartDepth + 1 records converts. One record more throws InternalFailure.
  link(kMaxMultipartDepth + 1);
  EXPECT_NO_THROW(convert_ccontent(chain[0]));
  link(kMaxMultipartDepth + 2);
  EXPECT_THROW(convert_ccontent(chain[0]), InternalFailure);
}

}  // namespace
}  // namespace vt::capi
