// Helpers that let the tool-call parsers resume a search over text they held back instead of
// scanning it again from its start when the filter hands it back, extended.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vt::parsing {

// A copy of the text a parser left unconsumed at its previous call. The filter normally hands
// that text back with more appended, but it drops it when the mode changes; scan progress is
// only trusted when the new text really begins with the held bytes.
class HeldText {
 public:
  bool continues(std::string_view text) const { return !held_.empty() && text.starts_with(held_); }
  // Remembers text[consumed, end) as held back.
  void hold(std::string_view text, std::size_t consumed, bool continued) {
    if (consumed == 0 && continued) {
      held_.append(text.substr(held_.size()));
    } else {
      held_.assign(text.substr(consumed));
    }
  }

 private:
  std::string held_;
};

// How far a parser's current step got through held text; meaningful for that step only.
struct ScanProgress {
  std::size_t from = 0;
  std::size_t second = 0;
  bool flag = false;
};

// The earliest position from which a key pattern made of a literal of at most `key_length` bytes
// followed by white space (and, with `brace`, by "{" and white space again) can still complete
// once `text`, in which it has no match, grows.
std::size_t key_resume_point(std::string_view text, std::size_t key_length, bool brace);

// Byte length of the character starting at text[pos] of well-formed UTF-8 text.
std::size_t char_length(std::string_view text, std::size_t pos);

bool is_all_white_space(std::string_view text);

}  // namespace vt::parsing
