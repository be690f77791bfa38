#include "parsing/zarn_parser.h"

namespace vt::parsing {

ParseStep ZarnParser::parse(std::string_view, const ToolCallSwitches&) { return {}; }

}  // namespace vt::parsing
