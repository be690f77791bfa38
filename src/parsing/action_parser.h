// Tool calls written as a JSON list of action objects.
#pragma once

#include <string_view>

#include "parsing/tool_call_step.h"

namespace vt::parsing {

class ActionParser {
 public:
  ParseStep parse(std::string_view text, const ToolCallSwitches& switches);
};

}  // namespace vt::parsing
