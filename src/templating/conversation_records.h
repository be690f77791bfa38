// The conversation checked and prepared once for either engine: validated, tool calls and results
// numbered, special tokens escaped, earlier citations marked, tool-call arguments read. The Liquid
// values (template_values.h) write these records as JSON texts; the Jinja values
// (jinja_messages.h) take their values as they are.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "model/message.h"
#include "templating/error.h"
#include "templating/escaping.h"

namespace vt::templating {

struct TemplateContent {
  // "text", "thinking" or "image".
  std::string type;
  std::string data;
};

struct RecordCall {
  // The tool-call index, never the caller's id.
  std::uint64_t index = 0;
  // Views the caller's record, which outlives the render.
  std::string_view name;
  // The call's parameters read as one JSON value.
  json::Value arguments;
};

struct RecordResult {
  // The tool-call index of the answered call.
  std::uint64_t index = 0;
  // One value per content item answering the call within the run: the value whose JSON text is
  // the result's document.
  std::vector<json::Value> documents;
};

// One per non-tool message, and one per run of consecutive tool messages (role tool).
struct ConversationRecord {
  model::Role role = model::Role::unknown;
  std::vector<TemplateContent> content;
  std::vector<RecordCall> calls;
  // Tool runs only, in order of first appearance of their caller id.
  std::vector<RecordResult> results;
};

// "UNKNOWN", "SYSTEM", "USER", "CHATBOT" or "TOOL".
std::string_view upper_role_name(model::Role role);

// The records in message order; the first failure in message order ends it.
std::expected<std::vector<ConversationRecord>, TarvoError> conversation_records(
    const std::vector<model::Message>& messages, const std::vector<json::Value>& documents,
    const EscapeMap& escapes);

// One content item of a tool message as the value of its document: {"content": text},
// {"image_content": placeholder}, the escaped document, or the list of a multipart item's parts.
std::expected<json::Value, TarvoError> tool_content_item_value(const model::Content& item,
                                                               const EscapeMap& escapes);

}  // namespace vt::templating
