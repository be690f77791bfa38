// The one step contract between the filter and its tool-call parsers: the parser gets the
// whole pending text, puts its outputs into a sink and returns the bytes it consumed (ParseStep is
// the same step with the outputs as a list); the rest stays pending
// and begins the next text the parser gets. Where the filter discards that rest instead, it calls
// the parser's drop_held_text() first, so a parser may keep scan state for the bytes it left
// without checking them again.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "parsing/output.h"

namespace vt::parsing {

struct ToolCallSwitches {
  bool stream_tool_actions = false;
  bool stream_processed_params = false;
  bool expect_tool_call_id = false;
  bool zarn_decode_xml_text = true;
  bool zarn_nested_xml = false;
};

struct ParseStep {
  std::vector<FilterOutput> outputs;
  std::size_t consumed = 0;
};

// A parser's step in the list form, for callers that keep the outputs.
template <class Parser>
ParseStep parse_into_list(Parser& parser, std::string_view text, const ToolCallSwitches& switches) {
  ParseStep step;
  OutputList out(step.outputs);
  step.consumed = parser.parse(text, switches, out);
  return step;
}

}  // namespace vt::parsing
