// A broken invariant. Only the faces catch it, at each entry point.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace vt {

class InternalFailure : public std::exception {
 public:
  explicit InternalFailure(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

}  // namespace vt
