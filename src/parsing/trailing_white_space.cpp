#include "parsing/trailing_white_space.h"

namespace vt::parsing {

std::size_t TrailingWhiteSpace::start_after_white_space(std::string_view text) {
  std::size_t start = text.size();
  if (end_ > 0 && end_ <= text.size()) {
    // Only what arrived after the remembered text is read.
    const std::size_t tail = quick_white_space::trailing_length(text.substr(end_));
    start = tail == text.size() - end_ ? start_ : text.size() - tail;
  } else {
    start = text.size() - quick_white_space::trailing_length(text);
  }
  start_ = start;
  end_ = text.size();
  return start;
}

}  // namespace vt::parsing
