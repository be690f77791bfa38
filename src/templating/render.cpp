#include "templating/render.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "templating/builtin_templates.h"
#include "templating/engine_paths.h"
#include "templating/jinja_context.h"
#include "templating/template_ids.h"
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
                                                                  bool use_jinja,
                                                                  bool vtx5_mode) {
  auto messages = messages_to_template(options.messages, options.documents,
                                       options.escaped_special_tokens);
  if (!messages) {
    return std::unexpected(std::move(messages.error()));
  }
  if (!use_jinja) {
    return ConversationValues{std::move(*messages),
                              docs_to_template(options.documents, options.escaped_special_tokens),
                              tools_to_template(options.available_tools)};
  }
  auto vars = get_jinja_vars(*messages, options.available_tools, options.documents,
                             options.escaped_special_tokens, vtx5_mode);
  if (!vars) {
    return std::unexpected(std::move(vars.error()));
  }
  return ConversationValues{std::move(vars->messages), std::move(vars->documents),
                            std::move(vars->tools)};
}

// A caller's entry of the same name keeps its place and takes the new value; others are appended.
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

bool has_top_level_multipart(const std::vector<model::Message>& messages) {
  return std::ranges::any_of(messages, [](const model::Message& message) {
    return std::ranges::any_of(message.content, [](const model::Content& item) {
      return item.type == model::ContentType::multipart;
    });
  });
}

// `jinja_source` gives the Jinja text once the context is built, or the failure that ends the
// render there.
template <class JinjaSource>
std::expected<std::string, TarvoError> render_format4(const RenderVtx4Options& options,
                                                      bool use_jinja, bool vtx5_mode,
                                                      JinjaSource jinja_source) {
  auto values = conversation_values(options, use_jinja, vtx5_mode);
  if (!values) {
    return std::unexpected(std::move(values.error()));
  }
  json::Object context = vtx4_context(options, std::move(*values));
  if (!use_jinja) {
    return render_with_liquid(options.template_, json::Value(std::move(context)));
  }
  add_jinja_substitutions_common(context, options.json_mode, options.json_schema,
                                 options.reasoning_type);
  add_jinja_substitutions_vtx4(context, options);
  std::expected<std::string_view, TarvoError> source = jinja_source();
  if (!source) {
    return std::unexpected(std::move(source.error()));
  }
  return render_with_jinja(*source, json::Value(std::move(context)));
}

// The caller's Jinja text or the format's default, unless a template id names a built-in text.
template <class Templates>
std::expected<std::string_view, TarvoError> chosen_jinja_source(
    const std::optional<std::string>& template_id, std::string_view template_jinja,
    std::string_view default_source) {
  if (!template_id) {
    return template_jinja.empty() ? default_source : template_jinja;
  }
  auto id = Templates::from_str(*template_id);
  if (!id) {
    return std::unexpected(std::move(id.error()));
  }
  return Templates::source(*id);
}

// The format-5 text that the template id names, else the caller's Jinja text or the default.
std::expected<std::string_view, TarvoError> vtx5_source(const RenderVtx4Options& options) {
  if (!options.template_id) {
    return options.template_jinja.empty() ? VTX5_TEMPLATE : options.template_jinja;
  }
  const std::string_view id = *options.template_id;
  if (id == "vtx5") {
    return VTX5_TEMPLATE;
  }
  if (id == "vtx5-strict") {
    return VTX5_STRICT_TEMPLATE;
  }
  if (id == "vtx5-no-escape") {
    return VTX5_NO_ESCAPE_TEMPLATE;
  }
  return std::unexpected(unknown_template_id(id));
}

}  // namespace

std::expected<std::string, TarvoError> render_vtx3(const RenderVtx3Options& options) {
  if (has_top_level_multipart(options.messages)) {
    return std::unexpected(
        TarvoError::validation_error("multipart content type is not supported for pontis 3"));
  }
  auto values = conversation_values(options, options.use_jinja, false);
  if (!values) {
    return std::unexpected(std::move(values.error()));
  }
  json::Object context = vtx3_context(options, std::move(*values));
  if (!options.use_jinja) {
    return render_with_liquid(options.template_, json::Value(std::move(context)));
  }
  add_jinja_substitutions_common(context, options.json_mode, options.json_schema,
                                 options.reasoning_type);
  add_jinja_substitutions_vtx3(context, options);
  auto source = chosen_jinja_source<VTX3JinjaTemplates>(options.template_id,
                                                        options.template_jinja, VTX3_V1_TEMPLATE);
  if (!source) {
    return std::unexpected(std::move(source.error()));
  }
  return render_with_jinja(*source, json::Value(std::move(context)));
}

std::expected<std::string, TarvoError> render_vtx4(const RenderVtx4Options& options) {
  return render_format4(options, options.use_jinja, options.vtx5_mode, [&options] {
    return chosen_jinja_source<VTX4JinjaTemplates>(options.template_id, options.template_jinja,
                                                   VTX4_V1_TEMPLATE);
  });
}

// Resolves its template before anything else is looked at, then renders as format 4 in format-5
// mode; the Liquid `template` is carried along unused.
std::expected<std::string, TarvoError> render_vtx5(const RenderVtx4Options& options) {
  if (!options.use_jinja && !options.template_id && options.template_jinja.empty() &&
      options.template_ != VTX4_LIQUID_TEMPLATE) {
    return std::unexpected(TarvoError::validation_error(
        "VTX5 does not support liquid templates; use template_jinja or template_id instead"));
  }
  const std::expected<std::string_view, TarvoError> source = vtx5_source(options);
  if (!source) {
    return std::unexpected(source.error());
  }
  return render_format4(options, true, true, [&source] { return source; });
}

}  // namespace vt::templating
