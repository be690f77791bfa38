#include "templating/render_context.h"

#include <optional>
#include <string>
#include <utility>

#include "templating/jinja_context.h"
#include "templating/template_values.h"

namespace vt::templating {

namespace {

json::Value upper_name(std::optional<SafetyMode> mode) {
  if (!mode) {
    return nullptr;
  }
  switch (*mode) {
    case SafetyMode::none:
      return "NONE";
    case SafetyMode::strict:
      return "STRICT";
    case SafetyMode::contextual:
      return "CONTEXTUAL";
    case SafetyMode::unknown:
      break;
  }
  return "UNKNOWN";
}

json::Value upper_name(std::optional<CitationQuality> quality) {
  if (!quality) {
    return nullptr;
  }
  switch (*quality) {
    case CitationQuality::off:
      return "OFF";
    case CitationQuality::on:
      return "ON";
    case CitationQuality::unknown:
      break;
  }
  return "UNKNOWN";
}

json::Value upper_name(std::optional<Grounding> grounding) {
  if (!grounding) {
    return nullptr;
  }
  switch (*grounding) {
    case Grounding::enabled:
      return "ENABLED";
    case Grounding::disabled:
      return "DISABLED";
    case Grounding::unknown:
      break;
  }
  return "UNKNOWN";
}

json::Value text_or_null(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

// The conversation as one engine's templates read it.
struct ConversationValues {
  json::Array messages;
  json::Array documents;
  json::Array tools;
};

// The Liquid values, reshaped for Jinja when `use_jinja` is on.
template <class Options>
std::expected<ConversationValues, TarvoError> conversation_values(const Options& options,
                                                                  bool use_jinja, bool vtx5_mode) {
  auto messages =
      messages_to_template(options.messages, options.documents, options.escaped_special_tokens);
  if (!messages) {
    return std::unexpected(std::move(messages.error()));
  }
  if (!use_jinja) {
    return ConversationValues{std::move(*messages),
                              docs_to_template(options.documents, options.escaped_special_tokens),
                              tools_to_template(options.available_tools)};
  }
  auto vars = get_jinja_vars(std::move(*messages), options.available_tools, options.documents,
                             options.escaped_special_tokens, vtx5_mode);
  if (!vars) {
    return std::unexpected(std::move(vars.error()));
  }
  return ConversationValues{std::move(vars->messages), std::move(vars->documents),
                            std::move(vars->tools)};
}

json::Object context_base(const json::Value& additional_template_fields) {
  return additional_template_fields.is_object() ? additional_template_fields.as_object()
                                                : json::Object{};
}

void set_output_keys(json::Object& context, const std::optional<std::string>& response_prefix,
                     const std::optional<std::string>& json_schema, bool json_mode) {
  context.insert_or_assign("response_prefix", response_prefix.value_or(""));
  context.insert_or_assign("json_schema", text_or_null(json_schema));
  context.insert_or_assign("json_mode", json_mode);
}

json::Object vtx3_context(const RenderVtx3Options& options, ConversationValues values) {
  json::Object context = context_base(options.additional_template_fields);
  context.insert_or_assign("preamble", text_or_null(options.dev_instruction));
  context.insert_or_assign("messages", std::move(values.messages));
  context.insert_or_assign("documents", std::move(values.documents));
  context.insert_or_assign("available_tools", std::move(values.tools));
  context.insert_or_assign("citation_mode", upper_name(options.citation_quality));
  context.insert_or_assign("safety_mode", upper_name(options.safety_mode));
  if (options.reasoning_type) {
    context.insert_or_assign(
        "reasoning_options",
        json::Object{{"enabled", *options.reasoning_type == ReasoningType::enabled}});
  }
  context.insert_or_assign("skip_preamble", options.skip_preamble);
  context.insert_or_assign("skip_thinking", options.reasoning_type == ReasoningType::disabled);
  set_output_keys(context, options.response_prefix, options.json_schema, options.json_mode);
  return context;
}

json::Object vtx4_context(const RenderVtx4Options& options, ConversationValues values) {
  json::Object context = context_base(options.additional_template_fields);
  context.insert_or_assign("developer_instruction", text_or_null(options.dev_instruction));
  context.insert_or_assign("platform_instruction_override",
                           text_or_null(options.platform_instruction));
  context.insert_or_assign("messages", std::move(values.messages));
  context.insert_or_assign("documents", std::move(values.documents));
  context.insert_or_assign("available_tools", std::move(values.tools));
  context.insert_or_assign("grounding", upper_name(options.grounding));
  set_output_keys(context, options.response_prefix, options.json_schema, options.json_mode);
  return context;
}

}  // namespace

std::expected<json::Object, TarvoError> vtx3_template_context(const RenderVtx3Options& options) {
  auto values = conversation_values(options, options.use_jinja, false);
  if (!values) {
    return std::unexpected(std::move(values.error()));
  }
  json::Object context = vtx3_context(options, std::move(*values));
  if (options.use_jinja) {
    add_jinja_substitutions_common(context, options.json_mode, options.json_schema,
                                   options.reasoning_type);
    add_jinja_substitutions_vtx3(context, options);
  }
  return context;
}

std::expected<json::Object, TarvoError> vtx4_template_context(const RenderVtx4Options& options,
                                                              bool use_jinja, bool vtx5_mode) {
  auto values = conversation_values(options, use_jinja, vtx5_mode);
  if (!values) {
    return std::unexpected(std::move(values.error()));
  }
  json::Object context = vtx4_context(options, std::move(*values));
  if (use_jinja) {
    add_jinja_substitutions_common(context, options.json_mode, options.json_schema,
                                   options.reasoning_type);
    add_jinja_substitutions_vtx4(context, options);
  }
  return context;
}

}  // namespace vt::templating
