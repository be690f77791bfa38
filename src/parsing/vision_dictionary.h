// The dictionary form of a vision generation, as an ordered JSON value that a host turns into its
// own mappings: keys appear in the order the hosts show them, absent fields are left out.
#pragma once

#include "json/value.h"
#include "parsing/vision.h"

namespace vt::parsing {

json::Value to_dictionary_form(const VisionGeneration& generation);

}  // namespace vt::parsing
