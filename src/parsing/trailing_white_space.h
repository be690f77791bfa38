// Where the white space at the end of a growing text begins, remembered so that white space held
// back at the end of a text is not read again each time the text comes back longer.
#pragma once

#include <cstddef>
#include <string_view>

#include "parsing/quick_white_space.h"

namespace vt::parsing {

class TrailingWhiteSpace {
 public:
  // Where the trailing white space of `text` begins. `text` must begin with the bytes that the
  // previous call saw, unless forget() or drop_front() said otherwise.
  std::size_t start_in(std::string_view text) {
    // Most texts end in a plain ASCII character, which leaves nothing to trim at their end.
    if (!text.empty() && quick_white_space::is_ascii(text.back()) &&
        !quick_white_space::is_ascii_white_space(text.back())) {
      start_ = end_ = text.size();
      return text.size();
    }
    return start_after_white_space(text);
  }
  // `bytes` left the front of the text.
  void drop_front(std::size_t bytes) {
    if (bytes >= end_) {
      forget();
      return;
    }
    start_ = start_ > bytes ? start_ - bytes : 0;
    end_ -= bytes;
  }
  void forget() { *this = {}; }

 private:
  std::size_t start_after_white_space(std::string_view text);

  // The previous text's length and the start of its trailing white space; unknown while `end_`
  // is 0.
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace vt::parsing
