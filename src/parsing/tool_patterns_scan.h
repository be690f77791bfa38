// Helpers that let the tool-call parsers resume a search over text they held back instead of
// scanning it again from its start when the filter hands it back, extended.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "parsing/tool_patterns.h"
#include "parsing/trailing_white_space.h"

namespace vt::parsing {

// How far a parser's current step got through held text; meaningful for that step only, and
// forgotten when the filter drops the held text.
struct ScanProgress {
  std::size_t from = 0;
  std::size_t second = 0;
  bool flag = false;
  TrailingWhiteSpace white;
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

// The first match of one search at or after some position of the text that one parse call reads.
// The call's steps read ever later suffixes of that text, so a match found ahead of the current
// step stays the answer until a step passes its start, and a search that found nothing stays
// the answer for good: each search reads the text once per call rather than once per step.
class RememberedSearch {
 public:
  // `search(text, from)` returns the first match at or after `from`, offsets in `text`.
  template <class Search>
  std::optional<patterns::PatternMatch> find(std::string_view text, std::size_t from,
                                             Search&& search) {
    const char* at = text.data() + from;
    if (searched_ && searched_from_ <= at && (!found_ || at <= found_start_)) {
      if (!found_)
        return std::nullopt;
      return patterns::PatternMatch{static_cast<std::size_t>(found_start_ - text.data()),
                                    static_cast<std::size_t>(found_end_ - text.data()), group_};
    }
    const std::optional<patterns::PatternMatch> match = search(text, from);
    searched_ = true;
    searched_from_ = at;
    found_ = match.has_value();
    if (match) {
      found_start_ = text.data() + match->start;
      found_end_ = text.data() + match->end;
      group_ = match->group;
    }
    return match;
  }

 private:
  bool searched_ = false;
  bool found_ = false;
  const char* searched_from_ = nullptr;
  const char* found_start_ = nullptr;
  const char* found_end_ = nullptr;
  std::string_view group_;
};

// The first occurrence of a literal at or after `from`, as a match.
std::optional<patterns::PatternMatch> find_literal(std::string_view text, std::string_view literal,
                                                   std::size_t from);

// The earliest position from which a key pattern made of a literal of at most `key_length` bytes
// followed by white space (and, with `brace`, by "{" and white space again) can still complete
// once `text`, in which it has no match, grows.
std::size_t key_resume_point(std::string_view text, std::size_t key_length, bool brace);

// Byte length of the character starting at text[pos] of well-formed UTF-8 text.
std::size_t char_length(std::string_view text, std::size_t pos);

bool is_all_white_space(std::string_view text);

}  // namespace vt::parsing
