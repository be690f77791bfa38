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
    by_first_byte_[static_cast<unsigned char>(keys_[i].text[0])].push_back(i);
    longest_ = std::max(longest_, keys_[i].text.size());
  }
}

TokenMatch SpecialTokenIndex::find(std::string_view text, std::size_t from) const {
  TokenMatch partial;
  for (std::size_t at = from; at < text.size(); ++at) {
    const std::vector<std::size_t>& candidates =
        by_first_byte_[static_cast<unsigned char>(text[at])];
    if (candidates.empty())
      continue;
    const std::string_view rest = text.substr(at);
    for (const std::size_t index : candidates) {
      const std::string_view key = keys_[index].text;
      if (rest.size() >= key.size()) {
        if (rest.starts_with(key)) {
          return {SpecialTokenMatch::Kind::Full, at, key.size(), keys_[index].mode};
        }
      } else if (partial.kind == SpecialTokenMatch::Kind::NoMatch && key.starts_with(rest) &&
                 !is_continuation_byte(key[rest.size()])) {
        partial = {SpecialTokenMatch::Kind::Partial, at, 0, keys_[index].mode};
      }
    }
  }
  return partial;
}

}  // namespace vt::parsing
