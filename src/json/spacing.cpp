/*
 * Formats compact JSON text for prompts. One pass adds a space after each ',' and ':' found
 * outside strings, and json_escape_string reuses the writer's escaper.
 */
#include "json/spacing.h"

#include "json/writer.h"

namespace vt::json {

std::string add_spaces_to_json_encoding(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 8);
  bool in_string = false;
  bool escaped = false;
  for (const char c : compact) {
    out += c;
    if (in_string) {
      if (c == '"' && !escaped) {
        in_string = false;
      }
    } else if (c == '"' && !escaped) {
      in_string = true;
    } else if (c == ',' || c == ':') {
      out += ' ';
    }
    // After two backslashes `escaped` is false again, so a quote that follows them closes the
    // string.
    escaped = c == '\\' && !escaped;
  }
  return out;
}

std::string json_escape_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(text, out);
  return out;
}

}  // namespace vt::json
