#pragma once

#include <cstdint>

namespace vt::parsing {

// What the text being read is. The values are part of the C and Python faces.
enum class FilterMode : std::uint8_t {
  PlainText = 0,
  Ignore = 1,
  ToolAction = 2,
  Reasoning = 3,
  Answer = 4,
  GroundedAnswer = 5,
  InclusiveStop = 6,
  ExclusiveStop = 7,
  SearchQuery = 8,
  NextSearchQuery = 9,
};

}  // namespace vt::parsing
