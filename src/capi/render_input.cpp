/*
 * Converts the C render records into the templating core's options: texts are decoded leniently
 * into owned strings, enumeration codes are clamped to known values, JSON texts are parsed into
 * values, and nested arrays and multipart content are copied recursively. Malformed optional input
 * degrades rather than fails: unreadable JSON becomes absent or an empty object, and out-of-range
 * codes become the zero value. Only template texts that are not valid UTF-8 and multipart nesting
 * past kMaxMultipartDepth throw an InternalFailure, which the render entry points' guard turns
 * into an error result. Template texts alone are borrowed as views into the caller's record.
 */
#include "capi/render_input.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "templating/settings.h"
#include "util/internal_failure.h"
#include "util/utf8.h"

namespace vt::capi {
namespace {

using model::Content;
using model::ContentType;
using model::Role;

// Required texts are the caller's obligation; a NULL one reads as empty rather than crashing.
std::string_view bytes_of(const char* text) {
  return text == nullptr ? std::string_view() : std::string_view(text);
}

// Well-formed input, nearly all of it, is copied as it stands.
std::string decoded_text(const char* text) {
  const std::string_view bytes = bytes_of(text);
  // Well-formed bytes are copied once; decode_lenient only runs on malformed input.
  if (utf8::is_valid(bytes))
    return std::string(bytes);
  return utf8::decode_lenient(bytes);
}

// NULL maps to absent, while an empty C text maps to a present empty string.
std::optional<std::string> optional_text(const char* text) {
  if (text == nullptr)
    return std::nullopt;
  return decoded_text(text);
}

// Template texts are handed to the engines as they stand, so they must already be well-formed.
std::string_view strict_template_text(const char* text, std::string_view field) {
  const std::string_view bytes = bytes_of(text);
  // `valid` is the length of the longest well-formed prefix, so it is also the offset of the first
  // bad byte: if bytes 0 and 1 are well-formed and byte 2 starts no valid sequence, the message
  // names byte 2.
  const std::size_t valid = utf8::valid_prefix_length(bytes);
  if (valid != bytes.size()) {
    throw InternalFailure(std::string(field) + " is not valid UTF-8 (byte " +
                          std::to_string(valid) + ")");
  }
  // A view into the caller's text, not a copy.
  return bytes;
}

// Codes outside the listed values fall back to the enumeration's `unknown` (code 0).
template <class Enum>
Enum enum_from_code(std::int32_t code, Enum last) {
  // With `last` at code 3, codes 0 to 3 are cast through and -1 or 4 give Enum{}.
  if (code < 0 || code > static_cast<std::int32_t>(last))
    return Enum{};
  return static_cast<Enum>(code);
}

template <class Enum>
void set_when_flagged(std::optional<Enum>& setting, bool flagged, std::int32_t code, Enum last) {
  // When not flagged the setting keeps its prior value, so it stays unset rather than becoming the
  // zero value.
  if (flagged)
    setting = enum_from_code(code, last);
}

// An array is read only when both its pointer and its count say it holds something.
template <class Item, class Convert>
auto convert_array(const Item* items, std::size_t count, Convert convert) {
  // decltype does not evaluate *items, so a NULL `items` is harmless here.
  std::vector<decltype(convert(*items))> converted;
  if (items == nullptr || count == 0)
    return converted;
  converted.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    converted.push_back(convert(items[i]));
  return converted;
}

Content convert_content_at(const CContent& content, std::size_t depth) {
  Content out;
  out.type = enum_from_code(content.type, ContentType::multipart);
  out.text = optional_text(content.text);
  out.thinking = optional_text(content.thinking);
  if (content.image != nullptr)
    out.image = model::Image{decoded_text(content.image->template_placeholder)};
  // The document is absent unless the text parses as a JSON object.
  out.document = parse_json_object(content.document);
  // A non-NULL pointer is a present list, even with a count of 0.
  if (content.multipart != nullptr) {
    // Top-level content is depth 0, so a list at depth kMaxMultipartDepth throws; this bounds the
    // recursion below it.
    if (depth == kMaxMultipartDepth) {
      throw InternalFailure("multipart content nested deeper than " +
                            std::to_string(kMaxMultipartDepth) + " levels");
    }
    // emplace marks the list present even when it stays empty.
    std::vector<Content>& items = out.multipart.emplace();
    items.reserve(content.multipart_len);
    for (std::size_t i = 0; i < content.multipart_len; ++i)
      items.push_back(convert_content_at(content.multipart[i], depth + 1));
  }
  return out;
}

json::Value document_or_empty(const char* text) {
  std::optional<json::Value> document = parse_json_object(text);
  // Keeps documents as long as the C array: a NULL, unparsable or non-object entry becomes an
  // empty object rather than being dropped.
  return document ? std::move(*document) : json::Value(json::Object{});
}

templating::EscapedSpecialTokens convert_escape_map(const char* text) {
  templating::EscapedSpecialTokens tokens;
  const std::optional<json::Value> object = parse_json_object(text);
  if (!object)
    return tokens;
  // Only string values count; a non-string value is skipped, and a NULL or unparsable text leaves
  // the map empty.
  for (const auto& [token, escaped] : object->as_object()) {
    if (escaped.is_string())
      tokens.insert_or_assign(token, escaped.as_string());
  }
  return tokens;
}

// The fields that both render records share, under the same names in both.
template <class CRecord, class Options>
void convert_common_fields(const CRecord& in, Options& out) {
  out.messages = convert_array(in.messages, in.messages_len, convert_cmessage);
  out.documents = convert_array(in.documents, in.documents_len, document_or_empty);
  out.available_tools = convert_array(in.available_tools, in.available_tools_len, convert_ctool);
  out.template_id = optional_text(in.template_id);
  out.dev_instruction = optional_text(in.dev_instruction);
  out.response_prefix = optional_text(in.response_prefix);
  out.json_schema = optional_text(in.json_schema);
  out.use_jinja = in.use_jinja;
  out.json_mode = in.json_mode;
  // Reasoning codes above `disabled` fall back to the zero value; unflagged, the setting stays
  // unset.
  set_when_flagged(out.reasoning_type, in.has_reasoning_type, in.reasoning_type,
                   templating::ReasoningType::disabled);
  // Left at its default unless the text parses as a JSON object.
  if (std::optional<json::Value> fields = parse_json_object(in.additional_template_fields))
    out.additional_template_fields = std::move(*fields);
  out.escaped_special_tokens = convert_escape_map(in.escaped_special_tokens);

  // Both are checked whatever use_jinja says; a Liquid text only counts on the Liquid path.
  const std::string_view liquid = strict_template_text(in.template_, "template");
  const std::string_view jinja = strict_template_text(in.template_jinja, "template_jinja");
  // An empty text counts as none and leaves the option unset.
  if (!jinja.empty())
    out.template_jinja = jinja;
  if (!liquid.empty() && !in.use_jinja)
    out.template_ = liquid;
}

}  // namespace

std::optional<json::Value> parse_json_value(const char* text) {
  if (text == nullptr)
    return std::nullopt;
  const std::string_view bytes(text);
  // Invalid UTF-8 is repaired before reading rather than rejected; a read error then returns
  // nullopt, as NULL input does.
  std::expected<json::Value, json::ReadError> value =
      utf8::is_valid(bytes) ? json::read(bytes) : json::read(utf8::decode_lenient(bytes));
  if (!value)
    return std::nullopt;
  return std::move(*value);
}

std::optional<json::Value> parse_json_object(const char* text) {
  std::optional<json::Value> value = parse_json_value(text);
  // Valid JSON that is an array, string or number is treated as absent.
  if (!value || !value->is_object())
    return std::nullopt;
  return value;
}

model::Message convert_cmessage(const CMessage& message) {
  model::Message out;
  out.role = enum_from_code(message.role, Role::tool);
  // Each content item goes through convert_ccontent, so nesting depth restarts at 0 for every
  // message.
  out.content = convert_array(message.content, message.content_len, convert_ccontent);
  out.tool_calls = convert_array(message.tool_calls, message.tool_calls_len, convert_ctool_call);
  out.tool_call_id = optional_text(message.tool_call_id);
  out.citations = convert_array(message.citations, message.citations_len, convert_ccitation);
  return out;
}

model::Content convert_ccontent(const CContent& content) {
  return convert_content_at(content, 0);
}

model::Tool convert_ctool(const CTool& tool) {
  std::optional<json::Value> parameters = parse_json_object(tool.parameters);
  // A tool whose parameters are missing or not a JSON object gets an empty object.
  return model::Tool{decoded_text(tool.name), decoded_text(tool.description),
                     parameters ? std::move(*parameters) : json::Value(json::Object{})};
}

model::ToolCall convert_ctool_call(const CToolCall& call) {
  return model::ToolCall{decoded_text(call.id), decoded_text(call.name),
                         decoded_text(call.parameters)};
}

model::FilterCitation convert_ccitation(const CFilterCitation& citation) {
  model::FilterCitation out;
  out.start_index = citation.start_index;
  out.end_index = citation.end_index;
  out.is_thinking = citation.is_thinking;
  out.text = decoded_text(citation.text);
  out.sources = convert_array(citation.sources, citation.sources_len, [](const CSource& source) {
    model::Source converted;
    converted.tool_call_index = source.tool_call_index;
    // A NULL index array is read as empty whatever its count says; otherwise `len` entries are
    // copied.
    if (source.tool_result_indices != nullptr) {
      converted.tool_result_indices.assign(
          source.tool_result_indices, source.tool_result_indices + source.tool_result_indices_len);
    }
    return converted;
  });
  return out;
}

templating::RenderVtx3Options convert_vtx3_options(const CRenderVtx3Options& options) {
  templating::RenderVtx3Options out;
  convert_common_fields(options, out);
  out.skip_preamble = options.skip_preamble;
  // Codes past `contextual` and `on` fall back to the zero value, and unflagged fields stay unset.
  set_when_flagged(out.safety_mode, options.has_safety_mode, options.safety_mode,
                   templating::SafetyMode::contextual);
  set_when_flagged(out.citation_quality, options.has_citation_quality, options.citation_quality,
                   templating::CitationQuality::on);
  return out;
}

templating::RenderVtx4Options convert_vtx4_options(const CRenderVtx4Options& options) {
  templating::RenderVtx4Options out;
  convert_common_fields(options, out);
  // The vtx4 record carries this field; vtx3 has none, and NULL leaves it absent.
  out.platform_instruction = optional_text(options.platform_instruction);
  // Codes past `disabled` fall back to the zero value; unflagged, grounding stays unset.
  set_when_flagged(out.grounding, options.has_grounding, options.grounding,
                   templating::Grounding::disabled);
  return out;
}

}  // namespace vt::capi
