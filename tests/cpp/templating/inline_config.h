// Test support: render configurations written inline as JSON texts, and results shown as text.
#pragma once

#include <expected>
#include <string>

#include "json/value.h"
#include "json/writer.h"
#include "support/json_text.h"
#include "templating/error.h"
#include "templating/render_options.h"

namespace vt::templating {

// `use(options)` for the format-3 configuration, or the reading failure's text. The configuration
// lives for the call, since the options borrow from it.
template <class Use>
std::string with_vtx3_options(const char* config_text, Use use) {
  const json::Value config = testing::parse(config_text);
  auto options = read_render_vtx3_options(config);
  return options ? use(*options) : "bad config: " + options.error().display();
}

// The same for formats 4 and 5.
template <class Use>
std::string with_vtx4_options(const char* config_text, Use use) {
  const json::Value config = testing::parse(config_text);
  auto options = read_render_vtx4_options(config);
  return options ? use(*options) : "bad config: " + options.error().display();
}

// The compact JSON of a value, or the failure's display text.
template <class T>
std::string shown(const std::expected<T, TarvoError>& result) {
  return result ? json::write(json::Value(*result)) : result.error().display();
}

}  // namespace vt::templating
