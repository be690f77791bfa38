#include "templating/engine_paths.h"

namespace vt::templating {

// Until the Liquid engine arrives every Liquid render fails, so that the render operations exist
// for their callers.
std::expected<std::string, TarvoError> render_with_liquid(std::string_view, const json::Value&) {
  return std::unexpected(TarvoError::liquid_error("liquid: the Liquid engine is not built yet\n"));
}

}  // namespace vt::templating
