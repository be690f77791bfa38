// Feeds a tool-call parser the way the filter does: the whole pending text each time, keeping
// what the parser did not consume.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parsing/output.h"
#include "parsing/tool_call_step.h"

namespace vt::parsing::testing {

template <class Parser>
std::vector<FilterOutput> feed(Parser& parser, const std::vector<std::string>& pieces,
                               const ToolCallSwitches& switches) {
  std::string pending;
  std::vector<FilterOutput> outputs;
  for (const std::string& piece : pieces) {
    pending += piece;
    ParseStep step = parser.parse(pending, switches);
    for (FilterOutput& output : step.outputs)
      outputs.push_back(std::move(output));
    pending.erase(0, step.consumed);
  }
  return outputs;
}

template <class Parser>
FilterAggregatedResult feed_aggregated(const std::vector<std::string>& pieces,
                                       const ToolCallSwitches& switches) {
  Parser parser;
  return aggregate(feed(parser, pieces, switches));
}

inline bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// One piece per character: the filter hands its parsers well-formed UTF-8 only.
inline std::vector<std::string> chars_of(std::string_view text) {
  std::vector<std::string> pieces;
  for (char c : text) {
    if (is_continuation_byte(c) && !pieces.empty()) {
      pieces.back() += c;
    } else {
      pieces.emplace_back(1, c);
    }
  }
  return pieces;
}

// Every way of cutting the text in two, then one piece per character: each must give `expected`.
template <class Parser>
void expect_same_for_every_cut(std::string_view text, const ToolCallSwitches& switches,
                               const FilterAggregatedResult& expected) {
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    if (cut < text.size() && is_continuation_byte(text[cut]))
      continue;
    const std::vector<std::string> pieces = {std::string(text.substr(0, cut)),
                                             std::string(text.substr(cut))};
    EXPECT_EQ(feed_aggregated<Parser>(pieces, switches), expected) << "cut at " << cut;
  }
  EXPECT_EQ(feed_aggregated<Parser>(chars_of(text), switches), expected)
      << "one piece per character";
}

inline AccumulatedToolCall call(std::uint64_t index, std::string id, std::string name,
                                std::string arguments,
                                std::vector<FilterToolParameter> params = {}) {
  return {index, std::move(id), std::move(name), std::move(arguments), std::move(params)};
}

inline FilterAggregatedResult calls(std::vector<AccumulatedToolCall> tool_calls) {
  FilterAggregatedResult result;
  result.tool_calls = std::move(tool_calls);
  return result;
}

}  // namespace vt::parsing::testing
