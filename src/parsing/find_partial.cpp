#include "parsing/find_partial.h"

#include <algorithm>

namespace vt::parsing {
namespace {

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the longest proper prefix of `key`, ending at a character boundary of the key,
// that ends `text`; 0 when there is none.
std::size_t partial_suffix_length(std::string_view text, std::string_view key) {
  if (key.empty())
    return 0;
  const std::size_t longest = std::min(key.size() - 1, text.size());
  const std::string_view tail = text.substr(text.size() - longest);
  // A prefix can only begin where the key's first byte stands, and such bytes are rare.
  for (std::size_t at = tail.find(key[0]); at != std::string_view::npos;
       at = tail.find(key[0], at + 1)) {
    const std::size_t length = tail.size() - at;
    if (!is_continuation_byte(key[length]) && key.starts_with(tail.substr(at)))
      return length;
  }
  return 0;
}

}  // namespace

SpecialTokenMatch find_partial(std::string_view text, std::span<const std::string_view> keys) {
  SpecialTokenMatch best;
  std::size_t partial_start = text.size() + 1;
  for (const std::string_view key : keys) {
    const std::size_t at = text.find(key);
    if (at != std::string_view::npos) {
      if (best.kind != SpecialTokenMatch::Kind::Full || at < best.start) {
        best = {SpecialTokenMatch::Kind::Full, at, key};
      }
      continue;
    }
    if (best.kind == SpecialTokenMatch::Kind::Full)
      continue;
    const std::size_t length = partial_suffix_length(text, key);
    if (length > 0 && text.size() - length < partial_start) {
      partial_start = text.size() - length;
      best = {SpecialTokenMatch::Kind::Partial, partial_start, key};
    }
  }
  return best;
}

}  // namespace vt::parsing
