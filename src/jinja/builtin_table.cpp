// The one registration table of filters, tests and global functions.
#include <algorithm>
#include <string_view>

#include "jinja/builtins.h"
#include "jinja/filters_mapping.h"
#include "jinja/filters_numeric.h"
#include "jinja/filters_sequence.h"
#include "jinja/filters_text.h"
#include "jinja/globals.h"
#include "jinja/tests_builtin.h"
#include "jinja/tojson.h"

namespace vt::jinja {

namespace {

// Pairs a registered name with its function; the tables are constant arrays of these, so the
// ordering check below can run in a constant expression.
template <class Fn>
struct Entry {
  std::string_view name;
  Fn fn;
};

// Each table is sorted by name (checked below), so lookups are binary searches.
constexpr Entry<FilterFn> kFilters[] = {
    {"abs", abs_filter},
    {"attr", attr_filter},
    {"batch", batch_filter},
    {"bool", bool_filter},
    {"capitalize", capitalize_filter},
    {"chain", chain_filter},
    {"count", length_filter},
    {"d", default_filter},
    {"default", default_filter},
    {"dictsort", dictsort_filter},
    {"e", escape_filter},
    {"escape", escape_filter},
    {"first", first_filter},
    {"float", float_filter},
    {"format", format_filter},
    {"groupby", groupby_filter},
    {"indent", indent_filter},
    {"int", int_filter},
    {"items", items_filter},
    {"join", join_filter},
    {"last", last_filter},
    {"length", length_filter},
    {"lines", lines_filter},
    {"list", list_filter},
    {"lower", lower_filter},
    {"map", map_filter},
    {"max", max_filter},
    {"min", min_filter},
    {"pprint", pprint_filter},
    {"reject", reject_filter},
    {"rejectattr", rejectattr_filter},
    {"replace", replace_filter},
    {"reverse", reverse_filter},
    {"round", round_filter},
    {"safe", safe_filter},
    {"select", select_filter},
    {"selectattr", selectattr_filter},
    {"slice", slice_filter},
    {"sort", sort_filter},
    {"split", split_filter},
    {"string", string_filter},
    {"sum", sum_filter},
    {"title", title_filter},
    {"tojson", tojson_filter},
    {"trim", trim_filter},
    {"unique", unique_filter},
    {"upper", upper_filter},
    {"zip", zip_filter},
};

// Sorted by byte value, so operator names such as "!=" and "<" come before the letters. Several
// names share one function, for example "==", "eq" and "equalto", or "escaped" and "safe".
constexpr Entry<TestFn> kTests[] = {
    {"!=", ne_test},
    {"<", lt_test},
    {"<=", le_test},
    {"==", eq_test},
    {">", gt_test},
    {">=", ge_test},
    {"boolean", boolean_test},
    {"defined", defined_test},
    {"divisibleby", divisibleby_test},
    {"endingwith", endingwith_test},
    {"eq", eq_test},
    {"equalto", eq_test},
    {"escaped", safe_test},
    {"even", even_test},
    {"false", false_test},
    {"filter", filter_test},
    {"float", float_test},
    {"ge", ge_test},
    {"greaterthan", gt_test},
    {"gt", gt_test},
    {"in", in_test},
    {"int", integer_test},
    {"integer", integer_test},
    {"iterable", iterable_test},
    {"le", le_test},
    {"lessthan", lt_test},
    {"lower", lower_test},
    {"lt", lt_test},
    {"mapping", mapping_test},
    {"ne", ne_test},
    {"none", none_test},
    {"number", number_test},
    {"odd", odd_test},
    {"safe", safe_test},
    {"sameas", sameas_test},
    {"sequence", sequence_test},
    {"startingwith", startingwith_test},
    {"string", string_test},
    {"test", test_test},
    {"true", true_test},
    {"undefined", undefined_test},
    {"upper", upper_test},
};

// Global functions, called by name as in `range(3)`.
constexpr Entry<FunctionFn> kFunctions[] = {
    {"debug", debug_function},
    {"dict", dict_function},
    {"namespace", namespace_function},
    {"range", range_function},
};

// Each name must be strictly greater than the one before it, which also rejects a name registered
// twice; the binary search in find_in relies on this order.
template <class Fn, std::size_t N>
constexpr bool sorted_by_name(const Entry<Fn> (&table)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    if (!(table[i - 1].name < table[i].name)) {
      return false;
    }
  }
  return true;
}

// Checked at build time, so an entry added out of order stops the build instead of becoming
// unreachable through lookup.
static_assert(sorted_by_name(kFilters) && sorted_by_name(kTests) && sorted_by_name(kFunctions));

template <class Fn, std::size_t N>
Fn find_in(const Entry<Fn> (&table)[N], std::string_view name) {
  // lower_bound yields the first entry whose name is not less than the wanted one, and the
  // equality test then rejects near misses. Example: "dict" among the filters lands on "dictsort"
  // and yields nullptr.
  const auto* found = std::lower_bound(
      std::begin(table), std::end(table), name,
      [](const Entry<Fn>& entry, std::string_view wanted) { return entry.name < wanted; });
  return found != std::end(table) && found->name == name ? found->fn : nullptr;
}

}  // namespace

// The compiler stores the result in a call site as it reads the name; nullptr marks a name with no
// entry.
FilterFn find_filter(std::string_view name) {
  return find_in(kFilters, name);
}
TestFn find_test(std::string_view name) {
  return find_in(kTests, name);
}
FunctionFn find_function(std::string_view name) {
  return find_in(kFunctions, name);
}

}  // namespace vt::jinja
