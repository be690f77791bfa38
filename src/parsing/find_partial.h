// The search for the earliest complete or partial key in a text, shared by the filter and its
// markup parsers.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vt::parsing {

struct SpecialTokenMatch {
  // Full: `key` occurs at `start`. Partial: a prefix of some key begins at `start` and runs to
  // the end of the text. NoMatch: neither.
  enum class Kind { Full, Partial, NoMatch } kind = Kind::NoMatch;
  std::size_t start = 0;
  std::string_view key;
};

// The earliest occurring key wins; on equal starts the key earlier in `keys` wins. A complete
// occurrence anywhere beats a partial one. A partial prefix ends at a character boundary of its
// key and is at least one byte long; an empty key occurs at position 0.
SpecialTokenMatch find_partial(std::string_view text, std::span<const std::string_view> keys);

}  // namespace vt::parsing
