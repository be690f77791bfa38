/*
 * Reshapes conversation message values into the form Jinja chat templates read, and fills the
 * fixed context keys. convert_message_values walks the messages in order and passes each one with
 * its index to convert_messages_for_jinja. That step parses tool-call texts into function objects,
 * keys content items by type, and turns tool results into tool messages gathered in one
 * SplitToolMessages list. place_tool_messages then puts those messages in place of the message
 * they came from. The add_jinja_substitutions functions write keys into a context object with
 * insert_or_assign, overwriting any value already there.
 */
#include "templating/jinja_context.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "json/reader.h"
#include "json/spacing.h"
#include "util/ascii.h"
#include "util/internal_failure.h"
#include "util/try.h"

namespace vt::templating {

namespace {

// A value that is not an object is treated as having no members, so callers get null rather than
// failing.
const json::Value* member(const json::Value& value, std::string_view key) {
  return value.is_object() ? value.as_object().find(key) : nullptr;
}
json::Value* member(json::Value& value, std::string_view key) {
  return value.is_object() ? value.as_object().find(key) : nullptr;
}

json::Value copy_or_null(const json::Value* value) {
  return value != nullptr ? *value : json::Value();
}

json::Value take_or_null(json::Value* value) {
  return value != nullptr ? std::move(*value) : json::Value();
}

// {"id", "type": "function", "function": {"name", "arguments"}} from one tool-call JSON text.
std::expected<json::Value, TarvoError> tool_call_object(std::string_view text, bool vtx5_mode) {
  // Each tool call is a JSON text that must parse to an object; a parse failure comes back as a
  // json_error with the reader's message.
  auto parsed = json::read(text);
  if (!parsed) {
    return std::unexpected(TarvoError::json_error(parsed.error().message()));
  }
  if (!parsed->is_object()) {
    return std::unexpected(TarvoError::json_error("a tool call must be a JSON object"));
  }
  const json::Value* name = member(*parsed, "tool_name");
  std::string function_name;
  // A missing or non-string tool_name leaves the name empty; outside vtx5 mode the name is
  // JSON-escaped.
  if (name != nullptr && name->is_string()) {
    function_name = vtx5_mode ? name->as_string() : json::json_escape_string(name->as_string());
  }
  // Built by moves out of the parsed call: a braced list of entries would copy the arguments.
  json::Object function;
  function.reserve(2);
  function.insert_or_assign("name", std::move(function_name));
  // parameters and tool_call_id are moved out of the local parse result; when absent they become
  // null.
  function.insert_or_assign("arguments", take_or_null(member(*parsed, "parameters")));
  json::Object call;
  call.reserve(3);
  call.insert_or_assign("id", take_or_null(member(*parsed, "tool_call_id")));
  call.insert_or_assign("type", "function");
  call.insert_or_assign("function", std::move(function));
  return call;
}

std::expected<void, TarvoError> convert_tool_calls(json::Object& message, bool vtx5_mode) {
  json::Value* tool_calls = message.find("tool_calls");
  if (tool_calls == nullptr || !tool_calls->is_array()) {
    return {};
  }
  for (json::Value& call : tool_calls->as_array()) {
    // Items that are not strings, and empty strings, are left as they stand, so a mix of converted
    // and raw items can remain.
    if (!call.is_string() || call.as_string().empty()) {
      continue;
    }
    // The first call that fails to convert ends the conversion with its error; calls earlier in
    // the array have already been replaced.
    VT_ASSIGN_OR_RETURN(call, tool_call_object(call.as_string(), vtx5_mode));
  }
  return {};
}

// Each item gains a key named after its type holding its data; a tool-calling message's leading
// text item is its plan and becomes thinking.
void convert_content(json::Object& message, bool has_tool_calls) {
  json::Value* content = message.find("content");
  if (content == nullptr || !content->is_array()) {
    return;
  }
  json::Array& items = content->as_array();
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (!items[k].is_object()) {
      continue;
    }
    json::Object& item = items[k].as_object();
    json::Value* type = item.find("type");
    if (type == nullptr) {
      continue;
    }
    // A non-string type gives an empty key. Example: {"type":"text","data":"hi"} as the first item
    // of a message with tool calls becomes {"type":"thinking","data":"hi","thinking":"hi"}.
    std::string key = type->is_string() ? type->as_string() : std::string();
    if (key == "text" && k == 0 && has_tool_calls) {
      key = "thinking";
      *type = "thinking";
    }
    // A missing data becomes null under the new key.
    json::Value data = copy_or_null(item.find("data"));
    item.insert_or_assign(std::move(key), std::move(data));
  }
}

// Accepts a signed integer, or an unsigned one no larger than the int64 maximum; 2^63 and any
// double, even 3.0, give nullopt.
std::optional<std::int64_t> signed_integer(const json::Value* value) {
  if (value == nullptr) {
    return std::nullopt;
  }
  if (value->is_int()) {
    return value->as_int();
  }
  if (value->is_uint() && value->as_uint() <= std::numeric_limits<std::int64_t>::max()) {
    return static_cast<std::int64_t>(value->as_uint());
  }
  return std::nullopt;
}

json::Array& tool_message_content(SplitToolMessages& split_off, std::size_t index) {
  // The entry is looked up by index because emplace_back into split_off may reallocate, which
  // would invalidate a held reference. as_object assumes the entry is an object, as
  // split_tool_results creates it.
  json::Value* content = split_off[index].second.as_object().find("content");
  if (content == nullptr) {
    throw InternalFailure("split-off tool message without content");
  }
  return content->as_array();
}

// One tool message per distinct tool-call number, placed where the number first appears.
std::expected<void, TarvoError> split_tool_results(std::size_t position,
                                                   const json::Value& tool_results,
                                                   SplitToolMessages& split_off) {
  // Entries that are not objects are read as this empty object, so they fail the id check below
  // with a validation error.
  static const json::Value kEmptyResult = json::Object{};
  // Maps each tool-call number to its message's index in split_off; it is local, so numbers merge
  // only within one message's results.
  std::unordered_map<std::int64_t, std::size_t> message_of_number;
  for (const json::Value& entry : tool_results.as_array()) {
    const json::Value& result = entry.is_object() ? entry : kEmptyResult;
    const std::optional<std::int64_t> number = signed_integer(member(result, "tool_call_id"));
    if (!number) {
      return std::unexpected(
          TarvoError::validation_error("Invalid tool call id in results during jinja conversion"));
    }
    const json::Value* documents = member(result, "documents");
    if (documents == nullptr || !documents->is_array()) {
      return std::unexpected(
          TarvoError::validation_error("Invalid tool result documents during jinja conversion"));
    }
    // Example: result ids 3, 5, 3 give two messages, tool 3 holding the documents of both id-3
    // entries in order, then tool 5.
    auto [slot, inserted] = message_of_number.try_emplace(*number, split_off.size());
    if (inserted) {
      split_off.emplace_back(
          position,
          json::Object{{"role", "tool"}, {"tool_call_id", *number}, {"content", json::Array{}}});
    }
    json::Array& content = tool_message_content(split_off, slot->second);
    for (const json::Value& document : documents->as_array()) {
      if (!document.is_string()) {
        return std::unexpected(
            TarvoError::validation_error("Invalid tool document format during jinja conversion"));
      }
      // Each document is itself a JSON text; a non-string gives a validation error and unreadable
      // text gives a json_error.
      auto data = json::read(document.as_string());
      if (!data) {
        return std::unexpected(TarvoError::json_error(data.error().message()));
      }
      // Inserted one by one: a braced list of entries would copy the document.
      json::Object wrapped;
      wrapped.insert_or_assign("data", std::move(*data));
      json::Object item;
      item.reserve(2);
      item.insert_or_assign("type", "document");
      item.insert_or_assign("document", std::move(wrapped));
      content.emplace_back(std::move(item));
    }
  }
  return {};
}

json::Value jinja_tool(const model::Tool& tool) {
  // Inserted one by one, so the parameters are copied once rather than once per braced list.
  json::Object function;
  function.reserve(3);
  // Name and description are escaped, while parameters are copied as they are.
  function.insert_or_assign("name", json::json_escape_string(tool.name));
  function.insert_or_assign("description", json::json_escape_string(tool.description));
  function.insert_or_assign("parameters", tool.parameters);
  json::Object entry;
  entry.reserve(2);
  entry.insert_or_assign("type", "function");
  entry.insert_or_assign("function", std::move(function));
  return entry;
}

// The converted messages with every TOOL record replaced by the tool messages split off it.
json::Array place_tool_messages(json::Array converted, SplitToolMessages split_off) {
  // Without split-off messages the array is returned as it was, without being rebuilt.
  if (split_off.empty()) {
    return converted;
  }
  json::Array placed;
  placed.reserve(converted.size() + split_off.size());
  // Relies on split_off being ordered by position, which convert_message_values gives by
  // converting messages in index order.
  auto next = split_off.begin();
  for (std::size_t position = 0; position < converted.size(); ++position) {
    if (next == split_off.end() || next->first != position) {
      placed.push_back(std::move(converted[position]));
      continue;
    }
    // The message at this position is dropped and its split-off messages take its place. Example:
    // [A,B,C] with two messages split at position 1 becomes [A,t1,t2,C].
    for (; next != split_off.end() && next->first == position; ++next) {
      placed.push_back(std::move(next->second));
    }
  }
  return placed;
}

}  // namespace

std::expected<json::Value, TarvoError> convert_messages_for_jinja(std::size_t position,
                                                                  json::Value message,
                                                                  bool vtx5_mode,
                                                                  SplitToolMessages& split_off) {
  // Non-object values such as strings or arrays pass through without conversion or splitting.
  if (!message.is_object()) {
    return message;
  }
  json::Value converted = std::move(message);
  json::Object& object = converted.as_object();

  const json::Value* role = object.find("role");
  const std::string_view role_text =
      role != nullptr && role->is_string() ? std::string_view(role->as_string()) : "";
  // A tool message keeps its content unconverted; its tool calls and results are still handled.
  const bool is_tool = ascii::equals_lowered(role_text, "tool");

  VT_TRY(convert_tool_calls(object, vtx5_mode));
  const json::Value* tool_calls = object.find("tool_calls");
  // Computed after conversion, so any non-empty tool_calls array counts, whatever its items hold.
  const bool has_tool_calls =
      tool_calls != nullptr && tool_calls->is_array() && !tool_calls->as_array().empty();
  if (!is_tool) {
    convert_content(object, has_tool_calls);
  }

  const json::Value* tool_results = object.find("tool_results");
  // Results are split off whatever the role, and place_tool_messages later replaces this message
  // with them.
  if (tool_results != nullptr && tool_results->is_array() && !tool_results->as_array().empty()) {
    VT_TRY(split_tool_results(position, *tool_results, split_off));
  }
  return converted;
}

std::expected<JinjaVars, TarvoError> get_jinja_vars(json::Array messages,
                                                    const std::vector<model::Tool>& tools,
                                                    const std::vector<json::Value>& documents,
                                                    const EscapeMap& escapes, bool vtx5_mode) {
  JinjaVars vars;
  // Only the message conversion can fail; the tools and documents are built after it.
  VT_ASSIGN_OR_RETURN(vars.messages, convert_message_values(std::move(messages), vtx5_mode));
  vars.tools = jinja_tools(tools);
  vars.documents = docs_to_template_jinja(documents, escapes);
  return vars;
}

std::expected<json::Array, TarvoError> convert_message_values(json::Array messages,
                                                              bool vtx5_mode) {
  json::Array converted;
  converted.reserve(messages.size());
  SplitToolMessages split_off;
  // The index i is the position recorded with each split-off message, and the first failure ends
  // the loop with its error.
  for (std::size_t i = 0; i < messages.size(); ++i) {
    VT_ASSIGN_OR_RETURN(json::Value message, convert_messages_for_jinja(i, std::move(messages[i]),
                                                                        vtx5_mode, split_off));
    converted.push_back(std::move(message));
  }
  return place_tool_messages(std::move(converted), std::move(split_off));
}

json::Array jinja_tools(const std::vector<model::Tool>& tools) {
  json::Array values;
  values.reserve(tools.size());
  for (const model::Tool& tool : tools) {
    values.push_back(jinja_tool(tool));
  }
  return values;
}

json::Array docs_to_template_jinja(const std::vector<json::Value>& documents,
                                   const EscapeMap& escapes) {
  json::Array values;
  values.reserve(documents.size());
  for (const json::Value& document : documents) {
    // Documents are copied, then escaped; the messages are not escaped here.
    values.push_back(escape_value_special_tokens(document, escapes));
  }
  return values;
}

void add_jinja_substitutions_common(json::Object& context, bool json_mode,
                                    const std::optional<std::string>& json_schema,
                                    std::optional<ReasoningType> reasoning_type) {
  // These fixed values overwrite any the context already holds.
  context.insert_or_assign("add_generation_prompt", true);
  context.insert_or_assign("bos_token", "<BOS_TOKEN>");
  context.insert_or_assign("regen_tool_call_ids", false);
  context.insert_or_assign("convert_first_system_msg", false);
  // tools mirrors available_tools, or is null when that key is absent.
  context.insert_or_assign("tools", copy_or_null(context.find("available_tools")));
  if (reasoning_type) {
    // Only a set reasoning_type writes the key: enabled gives true, and any other value gives
    // false.
    context.insert_or_assign("reasoning", *reasoning_type == ReasoningType::enabled);
  }
  // Either JSON mode or a schema adds response_format; the schema goes in as the given string, not
  // parsed.
  if (json_mode || json_schema) {
    json::Object response_format{{"type", "json_object"}};
    if (json_schema) {
      response_format.insert_or_assign("schema", *json_schema);
    }
    context.insert_or_assign("response_format", std::move(response_format));
  }
}

void add_jinja_substitutions_vtx3(json::Object& context, const RenderVtx3Options& options) {
  // developer_preamble copies preamble, or is null when there is none.
  context.insert_or_assign("developer_preamble", copy_or_null(context.find("preamble")));
  // With citations off, the key is not written, so an enable_citations already in the context
  // stays as it was.
  if (options.citation_quality != CitationQuality::off) {
    context.insert_or_assign("enable_citations", true);
  }
}

void add_jinja_substitutions_vtx4(json::Object& context, const RenderVtx4Options& options) {
  context.insert_or_assign("developer_preamble",
                           copy_or_null(context.find("developer_instruction")));
  // Always written, and true only when grounding is enabled.
  context.insert_or_assign("enable_citations", options.grounding == Grounding::enabled);
}

}  // namespace vt::templating
