// The conversation as the templates see it: messages, tools and documents turned into JSON values
// with special tokens escaped, tool calls numbered and earlier citations marked. The Liquid
// templates read these values as they are; the Jinja path converts them further.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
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
