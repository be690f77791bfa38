/*
 * Builds a TarvoError's display text by putting its kind's prefix in front of its payload.
 */
#include "templating/error.h"

#include <string_view>

namespace vt::templating {

std::string TarvoError::display() const {
  std::string_view prefix;
  switch (kind_) {
    case Kind::JsonError:
      prefix = "JSON serialization error: ";
      break;
    case Kind::LiquidError:
    // Liquid and Jinja failures share one prefix, so the display text alone does not tell the two
    // engines apart.
    case Kind::JinjaError:
      prefix = "Template parsing error: ";
      break;
    case Kind::ValidationError:
      prefix = "Template validation error: ";
      break;
  }
  std::string text(prefix);
  text += payload_;
  return text;
}

}  // namespace vt::templating
