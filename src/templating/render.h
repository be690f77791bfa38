// The render operations: one render configuration in, the prompt text of its format out.
#pragma once

#include <expected>
#include <string>

#include "templating/error.h"
#include "templating/render_options.h"

namespace vt::templating {

// The format-3 prompt, from the built-in or caller-supplied Liquid template or a Jinja template.
std::expected<std::string, TarvoError> render_vtx3(const RenderVtx3Options& options);
// The format-4 prompt, likewise.
std::expected<std::string, TarvoError> render_vtx4(const RenderVtx4Options& options);
// The format-5 prompt, always through the Jinja engine.
std::expected<std::string, TarvoError> render_vtx5(const RenderVtx4Options& options);

}  // namespace vt::templating
