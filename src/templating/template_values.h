// The conversation as the Liquid templates see it: the conversation records, tools and documents
// turned into JSON values, with every tool call and tool result written as a JSON text. The Jinja
// path makes its own values from the same records (jinja_messages.h).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "json/value.h"
#include "model/message.h"
#include "templating/conversation_records.h"
#include "templating/error.h"
#include "templating/escaping.h"

namespace vt::templating {

struct TemplateToolResult {
  // The tool-call index of the answered call, never the caller's id.
  std::uint64_t tool_call_id = 0;
  // One JSON text per content item answering the call within the record.
  std::vector<std::string> documents;
};

// One per non-tool message, and one per run of consecutive tool messages (role "TOOL").
struct TemplateMessage {
  // "UNKNOWN", "SYSTEM", "USER", "CHATBOT" or "TOOL".
  std::string role;
  // One JSON text per tool call: {"tool_call_id": "{index}", "tool_name": ..., "parameters": ...}.
  std::vector<std::string> tool_calls;
  std::vector<TemplateContent> content;
  std::vector<TemplateToolResult> tool_results;
};

// {"type", "data"}; {"tool_call_id", "documents"}; {"role", "tool_calls", "content",
// "tool_results"}: keys in these orders.
json::Value content_to_map(TemplateContent content);
json::Value tool_result_to_map(TemplateToolResult result);
json::Value message_to_map(TemplateMessage message);

// The message values, validated and numbered; the first failure in message order ends it.
std::expected<json::Array, TarvoError> messages_to_template(
    const std::vector<model::Message>& messages, const std::vector<json::Value>& documents,
    const EscapeMap& escapes);

// The message values of the records (what messages_to_template returns for their conversation).
json::Array template_message_values(std::vector<ConversationRecord> records);

// One content item of a tool message as one JSON text, a document of a tool result.
std::expected<std::string, TarvoError> tool_content_item_to_template(const model::Content& item,
                                                                     const EscapeMap& escapes);

// {"name", "definition": {"description", "json_schema"}} per tool: name and description
// JSON-escaped without quotes, the schema as a spaced compact JSON text. No special-token escaping.
// Writing values read from JSON cannot fail, so neither can this.
json::Array tools_to_template(const std::vector<model::Tool>& tools);

// Each document escaped (keys and values) and written as a spaced compact JSON text.
json::Array docs_to_template(const std::vector<json::Value>& documents, const EscapeMap& escapes);

}  // namespace vt::templating
