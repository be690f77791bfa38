// The filter's table of special tokens and stop sequences, arranged for a search that resumes
// where the previous one left off.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/filter_mode.h"
#include "parsing/find_partial.h"
#include "parsing/options.h"

namespace vt::parsing {

struct TokenMatch {
  SpecialTokenMatch::Kind kind = SpecialTokenMatch::Kind::NoMatch;
  std::size_t start = 0;
  std::size_t length = 0;
  FilterMode mode = FilterMode::PlainText;
  // No key can start before this position, whatever text is appended later (a full match
  // starts at or after it).
  std::size_t settled = 0;
};

class SpecialTokenIndex {
 public:
  SpecialTokenIndex() = default;
  // Empty keys are left out: they would match everywhere and carry no text.
  explicit SpecialTokenIndex(const SpecialTokenTable& table);

  bool empty() const { return keys_.empty(); }

  // The earliest key occurring in `text` at or after `from`, the longer key first on equal
  // starts; else the earliest partial key at the end. The caller guarantees that no key starts
  // before `from`.
  TokenMatch find(std::string_view text, std::size_t from) const {
    // Most texts hold no byte that begins a key, which settles them whole without a search.
    for (std::size_t at = from; at < text.size(); ++at) {
      if (starts_key_[static_cast<unsigned char>(text[at])])
        return find_from(text, at);
    }
    TokenMatch none;
    none.settled = text.size();
    return none;
  }

 private:
  // find, from the first byte that begins a key.
  TokenMatch find_from(std::string_view text, std::size_t from) const;

  struct Key {
    std::string text;
    FilterMode mode;
  };
  std::vector<Key> keys_;
  // Per first byte, indices into keys_ in match priority.
  std::array<std::vector<std::size_t>, 256> by_first_byte_;
  // Whether some key begins with the byte: most bytes of a text begin none.
  std::array<bool, 256> starts_key_{};
};

}  // namespace vt::parsing
