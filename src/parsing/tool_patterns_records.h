// The records the tool-call parsers emit: one tool-call piece each, every other field empty.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "parsing/output.h"

namespace vt::parsing {

// Emits pieces of the tool call numbered `index`.
class ToolCallRecords {
 public:
  ToolCallRecords(OutputSink& out, const std::uint64_t& index) : out_(out), index_(index) {}

  void id(std::string text) { emit(&FilterToolCallDelta::id, std::move(text)); }
  void name(std::string text) { emit(&FilterToolCallDelta::name, std::move(text)); }
  void arguments(std::string text) { emit(&FilterToolCallDelta::arguments, std::move(text)); }
  void param(std::string name, std::string value_delta) {
    FilterToolCallDelta delta;
    delta.index = index_;
    delta.param = FilterToolParameter{std::move(name), std::move(value_delta)};
    out_.tool_call(std::move(delta));
  }

 private:
  void emit(std::string FilterToolCallDelta::* field, std::string text) {
    FilterToolCallDelta delta;
    delta.index = index_;
    delta.*field = std::move(text);
    out_.tool_call(std::move(delta));
  }

  OutputSink& out_;
  // The parser's current call index, read at each record.
  const std::uint64_t& index_;
};

}  // namespace vt::parsing
