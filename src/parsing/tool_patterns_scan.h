// Helpers that let the tool-call parsers resume a search over text they held back instead of
// scanning it again from its start when the filter hands it back, extended.
#pragma once

#include <cstddef>
#include <string_view>

namespace vt::parsing {

// How far a parser's current step got through held text; meaningful for that step only, and
// forgotten when the filter drops the held text.
struct ScanProgress {
  std::size_t from = 0;
  std::size_t second = 0;
  bool flag = false;
};

// One step of a parse loop: the bytes it consumed, and whether it moved on (a transition) or
// stopped to wait for more text.
struct ScanStep {
  std::size_t consumed = 0;
  bool advanced = false;

  static ScanStep advance(std::size_t consumed) { return {consumed, true}; }
  static ScanStep stop(std::size_t consumed) { return {consumed, false}; }
};

// Runs `step` on what is left of `text` until a step stops or the text is used up; each
// transition starts the next step's scan afresh. Returns the bytes consumed.
template <class StepFunction>
std::size_t run_steps(std::string_view text, ScanProgress& scan, StepFunction&& step) {
  std::size_t consumed = 0;
  while (consumed < text.size()) {
    const ScanStep done = step(text.substr(consumed));
    consumed += done.consumed;
    if (!done.advanced)
      break;
    scan = {};
  }
  return consumed;
}

// The earliest position from which a key pattern made of a literal of at most `key_length` bytes
// followed by white space (and, with `brace`, by "{" and white space again) can still complete
// once `text`, in which it has no match, grows.
std::size_t key_resume_point(std::string_view text, std::size_t key_length, bool brace);

// Byte length of the character starting at text[pos] of well-formed UTF-8 text.
std::size_t char_length(std::string_view text, std::size_t pos);

bool is_all_white_space(std::string_view text);

}  // namespace vt::parsing
