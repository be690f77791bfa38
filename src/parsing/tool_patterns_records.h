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

  void id(std::string text) { add().id = std::move(text); }
  void name(std::string text) { add().name = std::move(text); }
  void arguments(std::string text) { add().arguments = std::move(text); }
  void param(std::string name, std::string value_delta) {
    add().param = FilterToolParameter{std::move(name), std::move(value_delta)};
  }

 private:
  // A new record, built in place.
  FilterToolCallDelta& add() {
    FilterToolCallDelta& delta = out_.emplace_back().tool_call.emplace();
    delta.index = index_;
    return delta;
  }

  std::vector<FilterOutput>& out_;
  // The parser's current call index, read at each record.
  const std::uint64_t& index_;
};

}  // namespace vt::parsing
