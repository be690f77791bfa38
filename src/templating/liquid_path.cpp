/*
 * Renders a Liquid template against a JSON context in three steps (parse, build the globals,
 * render) and stops at the first step that fails. That step's displayed text becomes a Liquid
 * error, so later steps never run.
 */
#include "liquid/liquid.h"
#include "templating/engine_paths.h"

namespace vt::templating {

std::expected<std::string, TarvoError> render_with_liquid(std::string_view source,
                                                          const json::Value& context) {
  const liquid::Parser parser = liquid::Parser::standard();
  auto tpl = parser.parse(source);
  if (!tpl) {
    return std::unexpected(TarvoError::liquid_error(tpl.error().display()));
  }
  auto globals = liquid::make_globals(context);
  if (!globals) {
    return std::unexpected(TarvoError::liquid_error(globals.error().display()));
  }
  auto text = tpl->render(*globals);
  if (!text) {
    return std::unexpected(TarvoError::liquid_error(text.error().display()));
  }
  return std::move(*text);
}

}  // namespace vt::templating
