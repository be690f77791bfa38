// The records the tool-call parsers emit: one tool-call piece each, every other field empty.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "parsing/output.h"

namespace vt::parsing {

// Appends records for the tool call numbered `index`.
class ToolCallRecords {
 public:
  ToolCallRecords(std::vector<FilterOutput>& out, const std::uint64_t& index)
      : out_(out), index_(index) {}

  void id(std::string text) {
    FilterToolCallDelta delta;
    delta.id = std::move(text);
    push(std::move(delta));
  }
  void name(std::string text) {
    FilterToolCallDelta delta;
    delta.name = std::move(text);
    push(std::move(delta));
  }
  void arguments(std::string text) {
    FilterToolCallDelta delta;
    delta.arguments = std::move(text);
    push(std::move(delta));
  }
  void param(std::string name, std::string value_delta) {
    FilterToolCallDelta delta;
    delta.param = FilterToolParameter{std::move(name), std::move(value_delta)};
    push(std::move(delta));
  }

 private:
  void push(FilterToolCallDelta delta) {
    delta.index = index_;
    FilterOutput output;
    output.tool_call = std::move(delta);
    out_.push_back(std::move(output));
  }

  std::vector<FilterOutput>& out_;
  // The parser's current call index, read at each record.
  const std::uint64_t& index_;
};

}  // namespace vt::parsing
