/*
 * Builds the JSON object that a template renders against, for format 3 or for formats 4 and 5.
 * Conversation records are built once from the messages, documents and escapes, then shaped into
 * Liquid or Jinja values. The format's context function lays its fixed keys over a copy of
 * additional_template_fields. On the Jinja path the Jinja substitutions are added after every
 * fixed key is set. A conversation failure stops the build before any key is written.
 */
#include "templating/render_context.h"

#include <optional>
#include <string>
#include <utility>

#include "templating/conversation_records.h"
#include "templating/jinja_context.h"
#include "templating/jinja_messages.h"
#include "templating/template_values.h"
#include "util/ascii.h"
#include "util/try.h"

namespace vt::templating {

namespace {

// The setting's name in capitals, as the templates compare it; null when the setting is unset.
template <class Setting>
json::Value upper_name(std::optional<Setting> setting) {
  // An unset setting gives JSON null, not an empty string; a set one goes through its name, e.g.
  // CitationQuality::on gives "on" and then "ON".
  if (!setting) {
    return nullptr;
  }
  return ascii::uppered(setting_name(*setting));
}

json::Value text_or_null(const std::optional<std::string>& text) {
  // An absent text becomes JSON null, while a present empty text stays the empty string.
  return text ? json::Value(*text) : json::Value();
}

// The conversation as one engine's templates read it.
struct ConversationValues {
  json::Array messages;
  json::Array documents;
  json::Array tools;
};

// The Liquid values, or the Jinja ones when `use_jinja` is on. Both come from the same records,
// so the conversation's failures and their order are the same on either path.
template <class Options>
std::expected<ConversationValues, TarvoError> conversation_values(const Options& options,
                                                                  bool use_jinja, bool vtx5_mode) {
  VT_ASSIGN_OR_RETURN(auto records, conversation_records(options.messages, options.documents,
                                                         options.escaped_special_tokens));
  if (!use_jinja) {
    // On the Liquid path the records become message maps with no further failure, and documents
    // and tools are read straight from the options rather than from the records.
    return ConversationValues{template_message_values(std::move(records)),
                              docs_to_template(options.documents, options.escaped_special_tokens),
                              tools_to_template(options.available_tools)};
  }
  // Only the Jinja message conversion can still fail once the records stand, and vtx5_mode is used
  // only here.
  VT_ASSIGN_OR_RETURN(json::Array messages, jinja_messages(std::move(records), vtx5_mode));
  return ConversationValues{
      std::move(messages),
      docs_to_template_jinja(options.documents, options.escaped_special_tokens),
      jinja_tools(options.available_tools)};
}

json::Object context_base(const json::Value& additional_template_fields) {
  // Anything other than an object, such as null or an array, is dropped and the context starts
  // empty; an object is returned by value, so later insertions leave the options untouched.
  return additional_template_fields.is_object() ? additional_template_fields.as_object()
                                                : json::Object{};
}

void set_output_keys(json::Object& context, const std::optional<std::string>& response_prefix,
                     const std::optional<std::string>& json_schema, bool json_mode) {
  // response_prefix is always a string, with absent giving "", while json_schema becomes null when
  // absent; json_mode is written as given.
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
  // The defaults differ: citation_quality starts as on, so an untouched record gives "ON", while
  // safety_mode starts unset and gives null.
  context.insert_or_assign("citation_mode", upper_name(options.citation_quality));
  context.insert_or_assign("safety_mode", upper_name(options.safety_mode));
  // reasoning_options exists only when a reasoning type is set; unknown, like disabled, gives
  // enabled false.
  if (options.reasoning_type) {
    context.insert_or_assign(
        "reasoning_options",
        json::Object{{"enabled", *options.reasoning_type == ReasoningType::enabled}});
  }
  context.insert_or_assign("skip_preamble", options.skip_preamble);
  // True only for disabled; unset and unknown both give false, since an empty optional never
  // compares equal to a value.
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
  // Grounding defaults to enabled, giving "ENABLED"; a JSON null in the input unsets it, and it is
  // null here.
  context.insert_or_assign("grounding", upper_name(options.grounding));
  set_output_keys(context, options.response_prefix, options.json_schema, options.json_mode);
  return context;
}

}  // namespace

std::expected<json::Object, TarvoError> vtx3_template_context(const RenderVtx3Options& options) {
  VT_ASSIGN_OR_RETURN(ConversationValues values,
                      conversation_values(options, options.use_jinja, false));
  json::Object context = vtx3_context(options, std::move(values));
  // The common substitutions run before the format's own, and both receive the context with every
  // fixed key already set.
  if (options.use_jinja) {
    add_jinja_substitutions_common(context, options.json_mode, options.json_schema,
                                   options.reasoning_type);
    add_jinja_substitutions_vtx3(context, options);
  }
  return context;
}

std::expected<json::Object, TarvoError> vtx4_template_context(const RenderVtx4Options& options,
                                                              bool use_jinja, bool vtx5_mode) {
  // use_jinja and vtx5_mode come from the arguments, not the record, so format 5 can force both on
  // while reading the same options.
  VT_ASSIGN_OR_RETURN(ConversationValues values,
                      conversation_values(options, use_jinja, vtx5_mode));
  json::Object context = vtx4_context(options, std::move(values));
  if (use_jinja) {
    add_jinja_substitutions_common(context, options.json_mode, options.json_schema,
                                   options.reasoning_type);
    add_jinja_substitutions_vtx4(context, options);
  }
  return context;
}

}  // namespace vt::templating
