#include "liquid/search.h"

namespace vt::liquid {

namespace {
// Up to this length the library's search costs at most this many comparisons per byte.
constexpr std::size_t kShortNeedle = 16;
}  // namespace

Searcher::Searcher(std::string_view needle) : needle_(needle) {
  if (needle.size() <= kShortNeedle) {
    return;
  }
  border_.assign(needle.size(), 0);
  for (std::size_t i = 1, k = 0; i < needle.size(); ++i) {
    while (k > 0 && needle[i] != needle[k]) {
      k = border_[k - 1];
    }
    if (needle[i] == needle[k]) {
      ++k;
    }
    border_[i] = k;
  }
}

std::size_t Searcher::find(std::string_view text, std::size_t from) const {
  if (border_.empty()) {
    return text.find(needle_, from);
  }
  for (std::size_t i = from, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != needle_[k]) {
      k = border_[k - 1];
    }
    if (text[i] == needle_[k] && ++k == needle_.size()) {
      return i + 1 - needle_.size();
    }
  }
  return std::string_view::npos;
}

std::size_t Searcher::find_last(std::string_view text) const {
  if (border_.empty()) {
    return text.rfind(needle_);
  }
  // One forward pass that keeps every match, overlapping ones included.
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != needle_[k]) {
      k = border_[k - 1];
    }
    if (text[i] == needle_[k] && ++k == needle_.size()) {
      last = i + 1 - needle_.size();
      k = border_[k - 1];
    }
  }
  return last;
}

}  // namespace vt::liquid
