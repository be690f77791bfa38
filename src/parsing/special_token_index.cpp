#include "parsing/special_token_index.h"

#include <algorithm>

namespace vt::parsing {
namespace {

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

SpecialTokenIndex::SpecialTokenIndex(const SpecialTokenTable& table) {
  for (const auto& [text, mode] : table) {
    if (!text.empty())
      keys_.push_back({text, mode});
  }
  // A fixed priority, so results never depend on the table's hash order.
  std::sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) {
    if (a.text.size() != b.text.size())
      return a.text.size() > b.text.size();
    return a.text < b.text;
  });
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const unsigned char first = static_cast<unsigned char>(keys_[i].text[0]);
    by_first_byte_[first].push_back(i);
    starts_key_[first] = true;
  }
}

TokenMatch SpecialTokenIndex::find_from(std::string_view text, std::size_t from) const {
  TokenMatch partial;
  partial.settled = text.size();
  for (std::size_t at = from; at < text.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    if (!starts_key_[byte])
      continue;
    const std::string_view rest = text.substr(at);
    for (const std::size_t index : by_first_byte_[byte]) {
      const std::string_view key = keys_[index].text;
      // Keys sharing a first byte mostly part at the second; that rules out both a full and a
      // partial match.
      if (key.size() > 1 && rest.size() > 1 && key[1] != rest[1])
        continue;
      if (rest.size() >= key.size()) {
        if (rest.starts_with(key)) {
          return {SpecialTokenMatch::Kind::Full, at, key.size(), keys_[index].mode,
                  std::min(partial.settled, at)};
        }
        continue;
      }
      if (!key.starts_with(rest))
        continue;
      // A prefix ending inside one of the key's characters is no partial key yet, but it may
      // still grow into the key.
      partial.settled = std::min(partial.settled, at);
      if (partial.kind == SpecialTokenMatch::Kind::NoMatch &&
          !is_continuation_byte(key[rest.size()])) {
        partial.kind = SpecialTokenMatch::Kind::Partial;
        partial.start = at;
        partial.mode = keys_[index].mode;
      }
    }
  }
  return partial;
}

}  // namespace vt::parsing
