// Tool calls written as nested zarn:value trees: the arguments are rebuilt as JSON text while the
// markup streams, keys, commas, brackets and string quotes written by the parser itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/find_partial.h"
#include "parsing/tool_call_step.h"
#include "parsing/tool_patterns_scan.h"

namespace vt::parsing {

enum class ZarnNestedState : std::uint8_t {
  InJsonLeaf = 0,
  InStringLeaf = 1,
  OutsideToolCall = 2,
  // Only the call's parameters object is open.
  InToolCall = 3,
  // An object or array is open inside the parameters.
  InContainer = 4,
};

enum class ZarnContainerKind : std::uint8_t { Root = 0, Dict = 1, List = 2 };

struct ZarnNestedContainer {
  ZarnContainerKind kind = ZarnContainerKind::Root;
  // Root: the object has entries. Dict and List: the next entry is the first.
  bool flag = false;
};

struct FilterZarnNestedAction {
  std::vector<ZarnNestedContainer> stack;
  std::string param_name;
  std::uint64_t tool_index = 0;
  ZarnNestedState state = ZarnNestedState::OutsideToolCall;
  bool leaf_has_content = false;
};

// Where a leaf's body ends: a whole closing value tag, a partial one ending the text, or neither.
SpecialTokenMatch find_leaf_value_close(std::string_view text);

class ZarnNestedParser {
 public:
  // `text` is not empty.
  ParseStep parse(std::string_view text, const ToolCallSwitches& switches);
  // Returns the bytes consumed.
  std::size_t parse(std::string_view text, const ToolCallSwitches& switches, OutputSink& out);
  // The filter discarded the text this parser left unconsumed.
  void drop_held_text();

 private:
  using Step = ScanStep;
  class Run;

  FilterZarnNestedAction action_;
  ScanProgress scan_;
};

}  // namespace vt::parsing
