// Tool calls written as a JSON list of action objects: a scanner keyed on the id, name and
// parameters keys, quotes and braces; only parameter values are tested for JSON completeness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/completeness.h"
#include "parsing/tool_call_step.h"
#include "parsing/tool_patterns_scan.h"

namespace vt::parsing {

enum class ActionParseState : std::uint8_t {
  BeforeTool = 0,
  InToolCallId = 1,
  BeforeToolName = 2,
  InToolName = 3,
  BeforeParameters = 4,
  InParamName = 5,
  InParamValue = 6,
  AfterTool = 7,
  AfterParamName = 8,
  BetweenParams = 9,
  RawParameters = 10,
};

enum class ParamValueKind : std::uint8_t {
  Beginning = 0,
  ComplexType = 1,
  BasicType = 2,
  EndType = 3,
};

struct FilterAction {
  std::string param_name;
  // Stands for the consumed text of the value (processed style) or parameters object (raw
  // style) being read: it has been fed exactly that text, so completeness costs linear time.
  json::CompletenessChecker json_buffer;
  std::uint64_t tool_index = 0;
  bool value_not_started = false;
  ParamValueKind value_kind = ParamValueKind::Beginning;
  ActionParseState state = ActionParseState::BeforeTool;
};

class ActionParser {
 public:
  ParseStep parse(std::string_view text, const ToolCallSwitches& switches);
  // Returns the bytes consumed.
  std::size_t parse(std::string_view text, const ToolCallSwitches& switches, OutputSink& out);
  // The filter discarded the text this parser left unconsumed.
  void drop_held_text();

 private:
  using Step = ScanStep;
  class Run;

  FilterAction action_;
  // De-indentation of raw arguments; only a line feed resets them.
  std::uint64_t raw_line_indent_ = 0;
  bool raw_line_started_ = false;

  ScanProgress scan_;
  // Bytes at the front of the held text already fed to json_buffer, and the checker as it was
  // before them, for when the filter drops the held text.
  std::size_t fed_ahead_ = 0;
  json::CompletenessChecker json_buffer_before_held_;
};

}  // namespace vt::parsing
