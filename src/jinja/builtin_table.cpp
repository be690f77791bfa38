// The one registration table of filters, tests and global functions.
#include <string_view>

#include "jinja/builtins.h"
#include "jinja/filters_text.h"
#include "jinja/tojson.h"

namespace vt::jinja {

namespace {

template <class Fn>
struct Entry {
  std::string_view name;
  Fn fn;
};

constexpr Entry<FilterFn> kFilters[] = {
    {"capitalize", capitalize_filter},
    {"e", escape_filter},
    {"escape", escape_filter},
    {"format", format_filter},
    {"indent", indent_filter},
    {"lines", lines_filter},
    {"lower", lower_filter},
    {"pprint", pprint_filter},
    {"replace", replace_filter},
    {"safe", safe_filter},
    {"split", split_filter},
    {"string", string_filter},
    {"title", title_filter},
    {"tojson", tojson_filter},
    {"trim", trim_filter},
    {"upper", upper_filter},
};

constexpr Entry<TestFn> kTests[] = {
    {"", nullptr},
};

constexpr Entry<FunctionFn> kFunctions[] = {
    {"", nullptr},
};

template <class Fn, std::size_t N>
Fn find_in(const Entry<Fn> (&table)[N], std::string_view name) {
  for (const Entry<Fn>& entry : table) {
    if (entry.name == name && !name.empty()) {
      return entry.fn;
    }
  }
  return nullptr;
}

}  // namespace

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
