/*
 * Builds trace frames as an error unwinds: details gather in an open frame until a trace closes
 * it, and display renders every frame in the order it was added.
 */
#include "liquid/error.h"

namespace vt::liquid {

void Error::add_detail(std::string name, std::string value) {
  if (!frame_open_) {
    frames_.emplace_back();
    frame_open_ = true;
  }
  frames_.back().details.emplace_back(std::move(name), std::move(value));
}

void Error::add_trace(std::string trace) {
  if (!frame_open_) {
    frames_.emplace_back();
  }
  frames_.back().trace = std::move(trace);
  // After a trace, the next detail opens a new frame instead of joining this closed one.
  frame_open_ = false;
}

std::string Error::display() const {
  std::string out = "liquid: " + message_ + "\n";
  for (const TraceFrame& frame : frames_) {
    if (!frame.trace.empty()) {
      out += "from: " + frame.trace + "\n";
    }
    if (frame.details.empty()) {
      continue;
    }
    out += "  with:\n";
    for (const auto& [name, value] : frame.details) {
      out += "    " + name + "=" + value + "\n";
    }
  }
  return out;
}

}  // namespace vt::liquid
