// The failure of reading a record from a JSON value: where it happened and what went wrong.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vt::model {

// One step from the top-level value down: an object key or a list position.
using PathSegment = std::variant<std::string, std::size_t>;

class RecordError {
 public:
  explicit RecordError(std::string message) : message_(std::move(message)) {}

  // Called while the failure travels outwards, so the innermost segment is added first.
  RecordError& within(std::string_view key) {
    reversed_path_.emplace_back(std::in_place_index<0>, key);
    return *this;
  }
  RecordError& within(std::size_t index) {
    reversed_path_.emplace_back(std::in_place_index<1>, index);
    return *this;
  }

  const std::string& message() const { return message_; }
  // "messages[0].content[2].type: {message}", or the message alone at the top level.
  std::string display() const;

 private:
  std::string message_;
  std::vector<PathSegment> reversed_path_;
};

using ReadStatus = std::expected<void, RecordError>;

template <class T>
using ReadResult = std::expected<T, RecordError>;

}  // namespace vt::model
