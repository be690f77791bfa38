#include "parsing/trailing_white_space.h"

#include "parsing/quick_white_space.h"

namespace vt::parsing {
namespace {

// Most texts end in a plain ASCII character, which leaves nothing to trim at their end.
bool ends_in_ascii_non_space(std::string_view text) {
  return !text.empty() && quick_white_space::is_ascii(text.back()) &&
         !quick_white_space::is_ascii_white_space(text.back());
}

}  // namespace

std::size_t TrailingWhiteSpace::start_in(std::string_view text) {
  std::size_t start = text.size();
  if (ends_in_ascii_non_space(text)) {
    // Nothing to trim.
  } else if (end_ > 0 && end_ <= text.size()) {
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
