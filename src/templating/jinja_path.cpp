/*
 * Renders a context through the Jinja engine. A failure at any of the three stages (environment,
 * template lookup, render) becomes a jinja_error holding that stage's display text.
 */
#include "jinja/environment.h"
#include "templating/engine_paths.h"

namespace vt::templating {

std::expected<std::string, TarvoError> render_with_jinja(std::string_view source,
                                                         const json::Value& context) {
  // The same name registers the source and looks it up, so the lookup finds this source.
  constexpr std::string_view kName = "chat_template.jinja";
  auto env = jinja::get_jinja_env(kName, source);
  if (!env) {
    return std::unexpected(TarvoError::jinja_error(env.error().display()));
  }
  auto tpl = env->get_template(kName);
  if (!tpl) {
    return std::unexpected(TarvoError::jinja_error(tpl.error().display()));
  }
  auto text = (*tpl)->render(context);
  if (!text) {
    return std::unexpected(TarvoError::jinja_error(text.error().display()));
  }
  return std::move(*text);
}

}  // namespace vt::templating
