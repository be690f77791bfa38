// The render configurations: format 3, and formats 4 and 5. Default construction gives the default
// record: empty lists and maps, an empty `additional_template_fields` object, citations on (format
// 3) or grounding enabled (formats 4 and 5), and the built-in Liquid template of the format.
//
// Entry points for the hosts: `read_render_vtx3_options` and `read_render_vtx4_options`. The record
// that they return borrows `template_` and `template_jinja` from the JSON value that was read, so
// that value must outlive the record's use.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "model/message.h"
#include "model/record_error.h"
#include "templating/builtin_templates.h"
#include "templating/settings.h"

namespace vt::templating {

// Keys unique, in ascending byte order: the order in which the replacements are applied.
using EscapedSpecialTokens = std::map<std::string, std::string>;

struct RenderVtx3Options {
  std::vector<model::Message> messages;
  std::optional<std::string> template_id;
  // The Liquid source, read from the key "template"; borrowed, never owned.
  std::string_view template_ = VTX3_LIQUID_TEMPLATE;
  // Borrowed, never owned.
  std::string_view template_jinja;
  bool use_jinja = false;
  std::optional<std::string> dev_instruction;
  // Each a JSON object, keys in document order.
  std::vector<json::Value> documents;
  std::vector<model::Tool> available_tools;
  std::optional<SafetyMode> safety_mode;
  std::optional<CitationQuality> citation_quality = CitationQuality::on;
  std::optional<ReasoningType> reasoning_type;
  bool skip_preamble = false;
  std::optional<std::string> response_prefix;
  std::optional<std::string> json_schema;
  bool json_mode = false;
  json::Value additional_template_fields = json::Object{};
  EscapedSpecialTokens escaped_special_tokens;
};

struct RenderVtx4Options {
  std::vector<model::Message> messages;
  std::optional<std::string> template_id;
  // The Liquid source, read from the key "template"; borrowed, never owned.
  std::string_view template_ = VTX4_LIQUID_TEMPLATE;
  // Borrowed, never owned.
  std::string_view template_jinja;
  bool use_jinja = false;
  std::optional<std::string> dev_instruction;
  std::optional<std::string> platform_instruction;
  // Each a JSON object, keys in document order.
  std::vector<json::Value> documents;
  std::vector<model::Tool> available_tools;
  std::optional<Grounding> grounding = Grounding::enabled;
  std::optional<ReasoningType> reasoning_type;
  std::optional<std::string> response_prefix;
  std::optional<std::string> json_schema;
  bool json_mode = false;
  json::Value additional_template_fields = json::Object{};
  EscapedSpecialTokens escaped_special_tokens;
  // Set only by the format-5 render; no key reads it.
  bool vtx5_mode = false;
};

// An object by key (every key optional, unknown keys refused) or an array by position; JSON null
// unsets an optional setting even where its default is set.
model::ReadResult<RenderVtx3Options> read_render_vtx3_options(const json::Value& value);
model::ReadResult<RenderVtx4Options> read_render_vtx4_options(const json::Value& value);

}  // namespace vt::templating
