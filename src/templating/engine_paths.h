// Rendering one context with one template source, by engine. Each compiles the source afresh:
// nothing is cached between renders.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"
#include "templating/error.h"

namespace vt::templating {

// Compiled as "chat_template.jinja"; every engine failure is a JinjaError with its display text.
std::expected<std::string, TarvoError> render_with_jinja(std::string_view source,
                                                         const json::Value& context);

// With the standard tags, blocks and filters; every engine failure, the conversion of the context
// included, is a LiquidError with its display text.
std::expected<std::string, TarvoError> render_with_liquid(std::string_view source,
                                                          const json::Value& context);

}  // namespace vt::templating
