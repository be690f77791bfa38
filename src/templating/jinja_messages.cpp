#include "templating/jinja_messages.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "json/spacing.h"
#include "templating/jinja_context.h"
#include "templating/template_values.h"
#include "util/utf8.h"

namespace vt::templating {

namespace {

// Containers a value may nest and still be taken as it stands: well within what the reader
// accepts, so that a deeper value, which reading might refuse, takes the step-by-step road.
constexpr std::size_t kNestingTaken = 64;

bool reads_back_unchanged(const json::Value& value, std::size_t levels_left) {
  switch (value.kind()) {
    case json::Value::Kind::Double:
      return std::isfinite(value.as_double());
    case json::Value::Kind::String:
      return utf8::is_valid(value.as_string());
    case json::Value::Kind::Array:
      if (levels_left == 0) {
        return false;
      }
      for (const json::Value& item : value.as_array()) {
        if (!reads_back_unchanged(item, levels_left - 1)) {
          return false;
        }
      }
      return true;
    case json::Value::Kind::Object:
      if (levels_left == 0) {
        return false;
      }
      for (const auto& [key, item] : value.as_object()) {
        if (!utf8::is_valid(key) || !reads_back_unchanged(item, levels_left - 1)) {
          return false;
        }
      }
      return true;
    default:
      return true;
  }
}

// The values that the step-by-step road writes as texts and reads back: call names and arguments,
// result documents.
bool records_read_back_unchanged(const std::vector<ConversationRecord>& records) {
  for (const ConversationRecord& record : records) {
    for (const RecordCall& call : record.calls) {
      if (!utf8::is_valid(call.name) || !reads_back_unchanged(call.arguments, kNestingTaken)) {
        return false;
      }
    }
    for (const RecordResult& result : record.results) {
      for (const json::Value& document : result.documents) {
        if (!reads_back_unchanged(document, kNestingTaken)) {
          return false;
        }
      }
    }
  }
  return true;
}

// The objects below have keys that differ by construction, so their entries are moved into place
// and taken whole, without a lookup per key (a braced list of entries would copy every value).
class Entries {
 public:
  explicit Entries(std::size_t count) { entries_.reserve(count); }

  Entries& add(std::string key, json::Value value) {
    entries_.emplace_back(std::move(key), std::move(value));
    return *this;
  }

  json::Value object() { return json::Object(std::move(entries_)); }

 private:
  std::vector<json::Object::Entry> entries_;
};

// {"id": "{index}", "type": "function", "function": {"name", "arguments"}}; the name is
// JSON-escaped except in format-5 mode.
json::Value call_object(RecordCall call, bool vtx5_mode) {
  std::string name = vtx5_mode ? std::string(call.name) : json::json_escape_string(call.name);
  json::Value function =
      Entries(2).add("name", std::move(name)).add("arguments", std::move(call.arguments)).object();
  return Entries(3)
      .add("id", std::to_string(call.index))
      .add("type", "function")
      .add("function", std::move(function))
      .object();
}

// {"type", "data", <type>: data}; a plan (the leading text of a tool-calling message) becomes
// thinking.
json::Value content_item(TemplateContent item, bool plan) {
  if (plan && item.type == "text") {
    item.type = "thinking";
  }
  std::string key = item.type;
  std::string data = item.data;
  return Entries(3)
      .add("type", std::move(item.type))
      .add("data", std::move(data))
      .add(std::move(key), std::move(item.data))
      .object();
}

json::Value message_object(ConversationRecord record, bool vtx5_mode) {
  const bool calls_tools = !record.calls.empty();
  json::Array calls;
  calls.reserve(record.calls.size());
  for (RecordCall& call : record.calls) {
    calls.push_back(call_object(std::move(call), vtx5_mode));
  }
  json::Array content;
  content.reserve(record.content.size());
  for (std::size_t k = 0; k < record.content.size(); ++k) {
    content.push_back(content_item(std::move(record.content[k]), k == 0 && calls_tools));
  }
  return Entries(4)
      .add("role", std::string(upper_role_name(record.role)))
      .add("tool_calls", std::move(calls))
      .add("content", std::move(content))
      .add("tool_results", json::Array{})
      .object();
}

// One tool message per result of a run: caller ids and tool-call numbers match one to one, so
// each result is the one result of its number.
void append_tool_messages(ConversationRecord record, json::Array& messages) {
  for (RecordResult& result : record.results) {
    json::Array content;
    content.reserve(result.documents.size());
    for (json::Value& document : result.documents) {
      json::Value wrapped = Entries(1).add("data", std::move(document)).object();
      content.push_back(
          Entries(2).add("type", "document").add("document", std::move(wrapped)).object());
    }
    messages.push_back(Entries(3)
                           .add("role", "tool")
                           .add("tool_call_id", static_cast<std::int64_t>(result.index))
                           .add("content", std::move(content))
                           .object());
  }
}

}  // namespace

std::expected<json::Array, TarvoError> jinja_messages(std::vector<ConversationRecord> records,
                                                      bool vtx5_mode) {
  if (!records_read_back_unchanged(records)) {
    return convert_message_values(template_message_values(std::move(records)), vtx5_mode);
  }
  json::Array messages;
  messages.reserve(records.size());
  for (ConversationRecord& record : records) {
    if (record.role == model::Role::tool) {
      append_tool_messages(std::move(record), messages);
    } else {
      messages.push_back(message_object(std::move(record), vtx5_mode));
    }
  }
  return messages;
}

}  // namespace vt::templating
