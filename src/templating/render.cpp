/*
 * Turns a render configuration into the prompt text of format 3, 4 or 5. Each entry point builds
 * the format's template context and hands it to render_context_with, which takes either the Liquid
 * path or the Jinja path. The Jinja source is resolved lazily through a callable, so context
 * errors are reported before template-id errors. Format 3 first refuses top-level multipart
 * content. Format 5 checks its template choice and resolves its source before any context is
 * built.
 */
#include "templating/render.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "templating/builtin_templates.h"
#include "templating/engine_paths.h"
#include "templating/render_context.h"
#include "templating/template_ids.h"
#include "util/try.h"

namespace vt::templating {

namespace {

// True when any content item of any message is multipart; an empty message list, or messages whose
// content is empty, gives false.
bool has_top_level_multipart(const std::vector<model::Message>& messages) {
  return std::ranges::any_of(messages, [](const model::Message& message) {
    return std::ranges::any_of(message.content, [](const model::Content& item) {
      return item.type == model::ContentType::multipart;
    });
  });
}

// The caller's Jinja text or the format's default, unless a template id names a built-in text.
template <class Templates>
std::expected<std::string_view, TarvoError> chosen_jinja_source(
    const std::optional<std::string>& template_id, std::string_view template_jinja,
    std::string_view default_source) {
  if (!template_id) {
    return template_jinja.empty() ? default_source : template_jinja;
  }
  // An unknown id returns the family's unknown-template-id error, and whenever an id is present
  // the caller's Jinja text is ignored, even if it is set.
  VT_ASSIGN_OR_RETURN(const auto id, Templates::from_str(*template_id));
  return Templates::source(id);
}

// The Jinja source is looked at only once the context stands, so conversation errors come first.
template <class JinjaSource>
std::expected<std::string, TarvoError> render_context_with(
    std::expected<json::Object, TarvoError> context, bool use_jinja, std::string_view liquid_source,
    JinjaSource jinja_source) {
  // A context failure is passed on unchanged, and the jinja_source callable is never run.
  if (!context) {
    return std::unexpected(std::move(context).error());
  }
  if (!use_jinja) {
    return render_with_liquid(liquid_source, json::Value(std::move(*context)));
  }
  VT_ASSIGN_OR_RETURN(const std::string_view source, jinja_source());
  return render_with_jinja(source, json::Value(std::move(*context)));
}

}  // namespace

std::expected<std::string, TarvoError> render_vtx3(const RenderVtx3Options& options) {
  if (has_top_level_multipart(options.messages)) {
    return std::unexpected(
        TarvoError::validation_error("multipart content type is not supported for pontis 3"));
  }
  // The Liquid path takes options.template_, which defaults to the built-in format-3 Liquid text;
  // with no id and an empty template_jinja, the Jinja path takes VTX3_V1_TEMPLATE.
  return render_context_with(vtx3_template_context(options), options.use_jinja, options.template_,
                             [&options] {
                               return chosen_jinja_source<VTX3JinjaTemplates>(
                                   options.template_id, options.template_jinja, VTX3_V1_TEMPLATE);
                             });
}

std::expected<std::string, TarvoError> render_vtx4(const RenderVtx4Options& options) {
  return render_context_with(vtx4_template_context(options, options.use_jinja, options.vtx5_mode),
                             options.use_jinja, options.template_, [&options] {
                               return chosen_jinja_source<VTX4JinjaTemplates>(
                                   options.template_id, options.template_jinja, VTX4_V1_TEMPLATE);
                             });
}

// Resolves its template before anything else is looked at, then renders as format 4 in format-5
// mode; the Liquid `template` is carried along unused.
std::expected<std::string, TarvoError> render_vtx5(const RenderVtx4Options& options) {
  // Refused only when use_jinja is off, no id is given, template_jinja is empty and the Liquid
  // text differs in content from the built-in format-4 one; an untouched default passes and falls
  // through to VTX5_TEMPLATE.
  if (!options.use_jinja && !options.template_id && options.template_jinja.empty() &&
      options.template_ != VTX4_LIQUID_TEMPLATE) {
    return std::unexpected(TarvoError::validation_error(
        "VTX5 does not support liquid templates; use template_jinja or template_id instead"));
  }
  // Resolved before the context is built, so an unknown id fails ahead of any conversation error,
  // unlike formats 3 and 4.
  VT_ASSIGN_OR_RETURN(const std::string_view source,
                      chosen_jinja_source<VTX5JinjaTemplates>(
                          options.template_id, options.template_jinja, VTX5_TEMPLATE));
  // use_jinja and vtx5_mode are forced on whatever the record says, and the callable just hands
  // back the source already resolved.
  return render_context_with(
      vtx4_template_context(options, true, true), true, options.template_,
      [source] { return std::expected<std::string_view, TarvoError>(source); });
}

}  // namespace vt::templating
