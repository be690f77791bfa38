// select, reject, selectattr, rejectattr and map: filters that apply another test or filter, by
// name, to every item.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jinja/filters_sequence.h"
#include "jinja/filters_support.h"
#include "util/try.h"

namespace vt::jinja {
namespace {

using builtin::invalid;
using builtin::iterate;

// The items whose value (the item itself, or the attribute `attribute_of` names) passes the
// test named by the first remaining positional argument, or is true when no test is named.
std::expected<Value, Error> choose(std::string_view name, State& state, const Value& input,
                                   const Args& args, bool by_attribute, bool keep_passing) {
  // The positional arguments come after the input. For the attr variants the first one is the
  // attribute path, and leaving it out is a MissingArgument error.
  std::span<const Value> rest = args.positional();
  std::optional<builtin::AttributePath> path;
  if (by_attribute) {
    if (rest.empty()) {
      return std::unexpected(Error(ErrorKind::MissingArgument));
    }
    VT_ASSIGN_OR_RETURN(path, builtin::AttributePath::parse(name, rest.front()));
    rest = rest.subspan(1);
  }
  std::optional<std::string_view> test;
  if (!rest.empty()) {
    // The next positional argument, if any, names the test, and it must be a string.
    if (!rest.front().is_string()) {
      return std::unexpected(builtin::wrong_kind(name, "a test name", rest.front()));
    }
    test = rest.front().as_string();
    rest = rest.subspan(1);
  }
  // Without a test, any further positional or keyword argument is rejected, since there is nothing
  // to pass it to.
  if (!test && (!rest.empty() || !args.keywords().empty())) {
    return std::unexpected(Error(ErrorKind::TooManyArguments));
  }
  // The arguments left over after the path and the test name, plus every keyword, are passed to
  // each call of the test.
  const Args test_args(rest, args.keywords());
  // A none input is treated as empty.
  VT_ASSIGN_OR_RETURN(const Iteration items, iterate(name, builtin::none_as_empty(input)));
  std::vector<Value> chosen;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Value item = items.at(i);
    // The test sees the attribute value, but the whole item is what gets kept.
    Value subject = item;
    if (path) {
      VT_ASSIGN_OR_RETURN(subject, path->lookup(item));
    }
    // With no test, an item passes when its subject is true according to is_true.
    bool passes = is_true(subject);
    if (test) {
      // A failing test ends the whole filter with its error.
      VT_ASSIGN_OR_RETURN(passes, state.apply_test(*test, subject, test_args));
    }
    // select and selectattr keep the passing items (keep_passing true); reject and rejectattr keep
    // the failing ones.
    if (passes == keep_passing) {
      chosen.push_back(std::move(item));
    }
  }
  return Value::sequence(std::move(chosen));
}

// A sequence of `project(item)` for every item of the input.
template <typename Project>
std::expected<Value, Error> map_items(const Value& input, Project project) {
  // A none input gives an empty sequence, and the first failing projection aborts the map.
  VT_ASSIGN_OR_RETURN(const Iteration items, iterate("map", builtin::none_as_empty(input)));
  std::vector<Value> mapped;
  mapped.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    VT_ASSIGN_OR_RETURN(Value value, project(items.at(i)));
    mapped.push_back(std::move(value));
  }
  return Value::sequence(std::move(mapped));
}

std::expected<Value, Error> map_attribute(const Value& input, const Args& args) {
  // Only the keywords `attribute` and `default` are allowed here. Any other keyword, or any
  // positional argument, is TooManyArguments.
  const Value* fallback = nullptr;
  for (const Keyword& keyword : args.keywords()) {
    if (keyword.name == "default") {
      fallback = &keyword.value;
    } else if (keyword.name != "attribute") {
      return std::unexpected(Error(ErrorKind::TooManyArguments));
    }
  }
  if (!args.positional().empty()) {
    return std::unexpected(Error(ErrorKind::TooManyArguments));
  }
  VT_ASSIGN_OR_RETURN(const builtin::AttributePath path,
                      builtin::AttributePath::parse("map", *args.keyword("attribute")));
  return map_items(input, [&](const Value& item) {
    auto value = path.lookup(item);
    // Only a successful undefined result takes the default. A lookup error passes through
    // unchanged.
    if (value && value->is_undefined() && fallback != nullptr) {
      *value = *fallback;
    }
    return value;
  });
}

}  // namespace

std::expected<Value, Error> select_filter(State& state, const Value& input, const Args& args) {
  return choose("select", state, input, args, false, true);
}

std::expected<Value, Error> reject_filter(State& state, const Value& input, const Args& args) {
  return choose("reject", state, input, args, false, false);
}

std::expected<Value, Error> selectattr_filter(State& state, const Value& input, const Args& args) {
  return choose("selectattr", state, input, args, true, true);
}

std::expected<Value, Error> rejectattr_filter(State& state, const Value& input, const Args& args) {
  return choose("rejectattr", state, input, args, true, false);
}

std::expected<Value, Error> map_filter(State& state, const Value& input, const Args& args) {
  // An `attribute` keyword chooses the attribute form even if a filter name is also given, as in
  // map(attribute="x") versus map("upper").
  if (args.keyword("attribute") != nullptr) {
    return map_attribute(input, args);
  }
  if (args.positional().empty()) {
    return std::unexpected(invalid("map", "expected a filter name or an attribute"));
  }
  if (!args.positional().front().is_string()) {
    return std::unexpected(builtin::wrong_kind("map", "a filter name", args.positional().front()));
  }
  const std::string_view filter = args.positional().front().as_string();
  // Every argument after the filter name, keywords included, is passed to that filter for each
  // item.
  const Args filter_args(args.positional().subspan(1), args.keywords());
  return map_items(
      input, [&](const Value& item) { return state.apply_filter(filter, item, filter_args); });
}

}  // namespace vt::jinja
