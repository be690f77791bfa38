// Replacing special-token texts in caller-supplied text before it reaches a prompt.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vt::templating {

// Key to replace -> replacement, applied in ascending byte order of the keys.
using EscapeMap = std::map<std::string, std::string>;

// Applies each entry in key order to the result of the earlier ones, replacing non-overlapping
// occurrences found from the left. An empty key matches at every boundary between Unicode scalar
// values, the start and end of the text included.
std::string escape_special_tokens(std::string_view text, const EscapeMap& escapes);

// Escapes every string inside the value, object keys included; other scalars are unchanged.
json::Value escape_value_special_tokens(json::Value value, const EscapeMap& escapes);
json::Array escape_array_special_tokens(json::Array items, const EscapeMap& escapes);
// Keys that become equal after escaping merge: the later value, at the earlier key's position.
json::Object escape_document_special_tokens(json::Object document, const EscapeMap& escapes);

}  // namespace vt::templating
