#include "parsing/action_parser.h"

namespace vt::parsing {

ParseStep ActionParser::parse(std::string_view, const ToolCallSwitches&) { return {}; }

}  // namespace vt::parsing
