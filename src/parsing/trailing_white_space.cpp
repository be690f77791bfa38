#include "parsing/trailing_white_space.h"

#include "util/whitespace.h"

namespace vt::parsing {
namespace {

// Most texts end in a plain ASCII character, which leaves nothing to trim at their end.
bool ends_in_ascii_non_space(std::string_view text) {
  if (text.empty())
    return false;
  const unsigned char last = static_cast<unsigned char>(text.back());
  return last < 0x80 && last != ' ' && (last < 0x09 || last > 0x0D);
}

}  // namespace

std::size_t TrailingWhiteSpace::start_in(std::string_view text) {
  std::size_t start = text.size();
  if (ends_in_ascii_non_space(text)) {
    // Nothing to trim.
  } else if (end_ > 0 && end_ <= text.size()) {
    // Only what arrived after the remembered text is read.
    const std::size_t tail = whitespace::trailing_length(text.substr(end_));
    start = tail == text.size() - end_ ? start_ : text.size() - tail;
  } else {
    start = text.size() - whitespace::trailing_length(text);
  }
  start_ = start;
  end_ = text.size();
  return start;
}

void TrailingWhiteSpace::drop_front(std::size_t bytes) {
  if (bytes >= end_) {
    forget();
    return;
  }
  start_ = start_ > bytes ? start_ - bytes : 0;
  end_ -= bytes;
}

}  // namespace vt::parsing
