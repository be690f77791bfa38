// The engine's one error value: a message and the trace frames it gathered on its way out.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vt::liquid {

struct TraceFrame {
  // The tag or output the failure passed through; empty when the frame only carries details.
  std::string trace;
  std::vector<std::pair<std::string, std::string>> details;
};

class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  // Adds a detail to the innermost frame that has no trace yet, opening one if needed.
  void add_detail(std::string name, std::string value);
  // Closes the innermost open frame with `trace`, or adds a new frame when none is open.
  void add_trace(std::string trace);

  Error&& with_detail(std::string name, std::string value) && {
    add_detail(std::move(name), std::move(value));
    return std::move(*this);
  }
  Error&& with_trace(std::string trace) && {
    add_trace(std::move(trace));
    return std::move(*this);
  }

  const std::string& message() const { return message_; }
  const std::vector<TraceFrame>& frames() const { return frames_; }

  // "liquid: " + message + "\n", then per frame "from: " + trace + "\n" (when it has one) and,
  // when the frame has details, "  with:\n" and one "    name=value\n" per detail.
  std::string display() const;

 private:
  std::string message_;
  std::vector<TraceFrame> frames_;
  bool frame_open_ = false;
};

}  // namespace vt::liquid
