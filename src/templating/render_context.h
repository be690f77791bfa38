// The template context of a render: a copy of `additional_template_fields` with the format's fixed
// keys set over it (a caller's entry of the same name keeps its place and takes the fixed value),
// the conversation values of the chosen engine, and on the Jinja path the Jinja keys.
#pragma once

#include <expected>

#include "json/value.h"
#include "templating/error.h"
#include "templating/render_options.h"

namespace vt::templating {

// Format 3, for the engine that `options.use_jinja` names.
std::expected<json::Object, TarvoError> vtx3_template_context(const RenderVtx3Options& options);

// Formats 4 and 5; `vtx5_mode` only changes how the Jinja path writes tool-call names.
std::expected<json::Object, TarvoError> vtx4_template_context(const RenderVtx4Options& options,
                                                              bool use_jinja, bool vtx5_mode);

}  // namespace vt::templating
