// Tool calls written as zarn markup, flat or nested.
#pragma once

#include <string_view>

#include "parsing/tool_call_step.h"

namespace vt::parsing {

class ZarnParser {
 public:
  ParseStep parse(std::string_view text, const ToolCallSwitches& switches);
};

}  // namespace vt::parsing
