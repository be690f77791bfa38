// Tool calls written as zarn markup: flat tool_param elements here, nested value trees in
// ZarnNestedParser when the switch asks for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parsing/tool_call_step.h"
#include "parsing/tool_patterns_scan.h"
#include "parsing/zarn_nested_parser.h"

namespace vt::parsing {

enum class ZarnParseState : std::uint8_t { OutsideToolCall = 0, InToolCall = 1, InToolParam = 2 };

class ZarnParser {
 public:
  ParseStep parse(std::string_view text, const ToolCallSwitches& switches);
  // Returns the bytes consumed.
  std::size_t parse(std::string_view text, const ToolCallSwitches& switches, OutputSink& out);
  // The filter discarded the text this parser left unconsumed.
  void drop_held_text();

 private:
  using Step = ScanStep;
  class Run;

  std::string zarn_param_name_;
  std::uint64_t zarn_tool_index_ = 0;
  bool param_is_string_ = false;
  // The current call has emitted a parameter in the raw style.
  bool has_params_ = false;
  ZarnParseState zarn_state_ = ZarnParseState::OutsideToolCall;

  ScanProgress scan_;
  ZarnNestedParser nested_;
};

}  // namespace vt::parsing
