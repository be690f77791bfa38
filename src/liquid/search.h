// Substring search in time linear in the text whatever the needle: short needles go to the
// library's search (a bounded number of comparisons per byte), longer ones to Knuth-Morris-Pratt.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vt::liquid {

class Searcher {
 public:
  explicit Searcher(std::string_view needle);

  // The first occurrence at or after `from`, or npos. The needle must not be empty.
  std::size_t find(std::string_view text, std::size_t from = 0) const;
  // The last occurrence, or npos.
  std::size_t find_last(std::string_view text) const;

 private:
  std::string_view needle_;
  // For long needles: the length of the longest proper border of each prefix.
  std::vector<std::size_t> border_;
};

}  // namespace vt::liquid
