/*
 * Turns conversation records, documents and tools into the JSON values that the Liquid templates
 * read. Each record becomes a message map with an upper-case role, content items as type/data
 * maps, each tool call as one spaced JSON text, and each tool result as its id with its documents
 * as spaced JSON texts. Documents become spaced JSON texts. Tools become maps of escaped name and
 * description strings with a spaced JSON schema.
 */
#include "templating/template_values.h"

#include <string_view>
#include <utility>

#include "json/spacing.h"
#include "json/writer.h"
#include "util/try.h"

namespace vt::templating {

namespace {

std::string spaced_json(const json::Value& value) {
  // Writes compact JSON, then applies the shared spacing rule, so every JSON text built here is
  // spaced the same way.
  return json::add_spaces_to_json_encoding(json::write(value));
}

// {"tool_call_id": "{index}", "tool_name": ..., "parameters": ...}, written key by key.
std::string tool_call_text(const RecordCall& call) {
  // The index goes in as a quoted string, so index 2 gives "tool_call_id":"2"; only the name is
  // escaped here, since the arguments are written by the JSON writer.
  std::string compact = "{\"tool_call_id\":\"";
  compact += std::to_string(call.index);
  compact += "\",\"tool_name\":\"";
  json::append_escaped(call.name, compact);
  compact += "\",\"parameters\":";
  json::write_to(call.arguments, compact);
  compact += '}';
  return json::add_spaces_to_json_encoding(compact);
}

TemplateMessage template_message(ConversationRecord record) {
  // Content moves out of the record, while the tool_calls and tool_results slots start empty and
  // are filled below.
  TemplateMessage message{
      std::string(upper_role_name(record.role)), {}, std::move(record.content), {}};
  message.tool_calls.reserve(record.calls.size());
  for (const RecordCall& call : record.calls) {
    message.tool_calls.push_back(tool_call_text(call));
  }
  message.tool_results.reserve(record.results.size());
  for (RecordResult& result : record.results) {
    TemplateToolResult& written = message.tool_results.emplace_back();
    written.tool_call_id = result.index;
    written.documents.reserve(result.documents.size());
    for (const json::Value& document : result.documents) {
      written.documents.push_back(spaced_json(document));
    }
  }
  return message;
}

}  // namespace

json::Value content_to_map(TemplateContent content) {
  // Inserted one by one: a braced list of entries would copy each value.
  json::Object map;
  map.reserve(2);
  map.insert_or_assign("type", std::move(content.type));
  map.insert_or_assign("data", std::move(content.data));
  return map;
}

json::Value tool_result_to_map(TemplateToolResult result) {
  json::Array documents;
  documents.reserve(result.documents.size());
  for (std::string& document : result.documents) {
    documents.emplace_back(std::move(document));
  }
  json::Object map;
  map.reserve(2);
  map.insert_or_assign("tool_call_id", result.tool_call_id);
  map.insert_or_assign("documents", std::move(documents));
  return map;
}

json::Value message_to_map(TemplateMessage message) {
  json::Array tool_calls;
  tool_calls.reserve(message.tool_calls.size());
  for (std::string& call : message.tool_calls) {
    tool_calls.emplace_back(std::move(call));
  }
  json::Array content;
  content.reserve(message.content.size());
  for (TemplateContent& item : message.content) {
    content.push_back(content_to_map(std::move(item)));
  }
  json::Array tool_results;
  tool_results.reserve(message.tool_results.size());
  for (TemplateToolResult& result : message.tool_results) {
    tool_results.push_back(tool_result_to_map(std::move(result)));
  }
  json::Object map;
  // All four keys are always present, each with an empty array when the message has no calls,
  // content or results.
  map.reserve(4);
  map.insert_or_assign("role", std::move(message.role));
  map.insert_or_assign("tool_calls", std::move(tool_calls));
  map.insert_or_assign("content", std::move(content));
  map.insert_or_assign("tool_results", std::move(tool_results));
  return map;
}

std::expected<json::Array, TarvoError> messages_to_template(
    const std::vector<model::Message>& messages, const std::vector<json::Value>& documents,
    const EscapeMap& escapes) {
  // Goes through the same records and conversion as the Liquid branch of the render context, so it
  // gives the same message values.
  VT_ASSIGN_OR_RETURN(auto records, conversation_records(messages, documents, escapes));
  return template_message_values(std::move(records));
}

json::Array template_message_values(std::vector<ConversationRecord> records) {
  json::Array values;
  values.reserve(records.size());
  for (ConversationRecord& record : records) {
    // Output order follows record order, one map per record.
    values.push_back(message_to_map(template_message(std::move(record))));
  }
  return values;
}

std::expected<std::string, TarvoError> tool_content_item_to_template(const model::Content& item,
                                                                     const EscapeMap& escapes) {
  // A failed conversion returns before any text is written.
  VT_ASSIGN_OR_RETURN(const json::Value value, tool_content_item_value(item, escapes));
  return spaced_json(value);
}

json::Array tools_to_template(const std::vector<model::Tool>& tools) {
  json::Array values;
  values.reserve(tools.size());
  for (const model::Tool& tool : tools) {
    values.emplace_back(json::Object{
        {"name", json::json_escape_string(tool.name)},
        {"definition", json::Object{{"description", json::json_escape_string(tool.description)},
                                    {"json_schema", spaced_json(tool.parameters)}}}});
  }
  return values;
}

json::Array docs_to_template(const std::vector<json::Value>& documents, const EscapeMap& escapes) {
  json::Array values;
  values.reserve(documents.size());
  for (const json::Value& document : documents) {
    // Special-token escapes are applied to the document value first, and the result is then
    // written as spaced JSON.
    values.emplace_back(spaced_json(escape_value_special_tokens(document, escapes)));
  }
  return values;
}

}  // namespace vt::templating
