// The Jinja path's view of the conversation: the message values reshaped the way chat templates
// read them (content keyed by type, tool calls as function objects, one tool message per answered
// call), Jinja tool and document lists, and the fixed context keys every Jinja template may read.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json/value.h"
#include "model/message.h"
#include "templating/error.h"
#include "templating/escaping.h"
#include "templating/render_options.h"
#include "templating/settings.h"

namespace vt::templating {

struct JinjaVars {
  json::Array messages;
  json::Array tools;
  json::Array documents;
};

// Tool messages split off a TOOL record, each with the position of the record it replaces.
using SplitToolMessages = std::vector<std::pair<std::size_t, json::Value>>;

// `messages` are the values of messages_to_template, converted in place. The first failure in
// message order ends it. This is the conversion step by step, as the values of each step are
// described; a render takes the shorter road of jinja_messages.h to the same messages.
std::expected<JinjaVars, TarvoError> get_jinja_vars(json::Array messages,
                                                    const std::vector<model::Tool>& tools,
                                                    const std::vector<json::Value>& documents,
                                                    const EscapeMap& escapes, bool vtx5_mode);

// The messages of get_jinja_vars alone.
std::expected<json::Array, TarvoError> convert_message_values(json::Array messages, bool vtx5_mode);

// {"type": "function", "function": {"name", "description", "parameters"}} per tool, name and
// description JSON-escaped without quotes.
json::Array jinja_tools(const std::vector<model::Tool>& tools);

// Converts the message at `position`; the tool messages its results become go to `split_off`.
// A value that is not an object comes back unchanged.
std::expected<json::Value, TarvoError> convert_messages_for_jinja(std::size_t position,
                                                                  json::Value message,
                                                                  bool vtx5_mode,
                                                                  SplitToolMessages& split_off);

// Each document with its keys and values escaped at every depth.
json::Array docs_to_template_jinja(const std::vector<json::Value>& documents,
                                   const EscapeMap& escapes);

// add_generation_prompt, bos_token, regen_tool_call_ids, convert_first_system_msg, tools, then
// reasoning (when reasoning_type is set) and response_format (when JSON output is asked for).
void add_jinja_substitutions_common(json::Object& context, bool json_mode,
                                    const std::optional<std::string>& json_schema,
                                    std::optional<ReasoningType> reasoning_type);
// developer_preamble from preamble; enable_citations true unless citations are off.
void add_jinja_substitutions_vtx3(json::Object& context, const RenderVtx3Options& options);
// developer_preamble from developer_instruction; enable_citations exactly when grounding is on.
void add_jinja_substitutions_vtx4(json::Object& context, const RenderVtx4Options& options);

}  // namespace vt::templating
