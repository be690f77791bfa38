/*
 * Renders a RecordError as its path followed by its message.
 */
#include "model/record_error.h"

namespace vt::model {

std::string RecordError::display() const {
  if (reversed_path_.empty())
    return message_;
  std::string text;
  bool first = true;
  // The path is walked from its back, outermost first. The stored path [type, 2, content, 0]
  // prints "[0].content[2].type".
  for (auto segment = reversed_path_.rbegin(); segment != reversed_path_.rend(); ++segment) {
    if (const auto* key = std::get_if<std::string>(&*segment)) {
      if (!first)
        text += '.';
      text += *key;
    } else {
      text += '[';
      text += std::to_string(std::get<std::size_t>(*segment));
      text += ']';
    }
    first = false;
  }
  text += ": ";
  text += message_;
  return text;
}

}  // namespace vt::model
