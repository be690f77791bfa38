/*
 * Merges the five filter families into one table sorted by name, built on the first lookup, and
 * finds a filter by binary search. The sort here is what makes lower_bound valid, so the families'
 * own tables need not be in order.
 */
#include <algorithm>
#include <vector>

#include "liquid/filter_support.h"
#include "liquid/filters.h"

namespace vt::liquid {

namespace {

std::vector<FilterSpec> sorted_table() {
  std::vector<FilterSpec> table;
  for (auto family :
       {text_filters(), web_filters(), list_filters(), math_filters(), date_filters()}) {
    table.insert(table.end(), family.begin(), family.end());
  }
  std::sort(table.begin(), table.end(),
            [](const FilterSpec& a, const FilterSpec& b) { return a.name < b.name; });
  return table;
}

}  // namespace

const FilterSpec* find_filter(std::string_view name) {
  // A function-local static is initialised once, on first call, and that initialisation is
  // thread-safe under C++11.
  static const std::vector<FilterSpec> table = sorted_table();
  const auto it = std::lower_bound(
      table.begin(), table.end(), name,
      [](const FilterSpec& spec, std::string_view key) { return spec.name < key; });
  // lower_bound returns the first name not less than the key, so the equality test rejects a
  // nearby but different name.
  return it != table.end() && it->name == name ? &*it : nullptr;
}

}  // namespace vt::liquid
