// The body of one [visual_element] block read into its element.
#pragma once

#include <expected>
#include <string_view>

#include "parsing/vision.h"

namespace vt::parsing {

// `body` holds the block's lines between its markers, line breaks included. Only a bad bbox fails.
std::expected<VisionElement, VisionParseError> build_vision_element(std::string_view body);

}  // namespace vt::parsing
