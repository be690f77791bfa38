/*
 * Implements the global functions `range`, `dict`, `namespace` and `debug`. `dict` and `namespace`
 * share `entries_from`, which starts from the entries of an optional namespace or mapping argument
 * and then lays the keyword arguments over them. `namespace` hands those entries to the `State` to
 * make the object. `range` checks its integer bounds before building the sequence, and `debug`
 * prints the variables the `State` visits.
 */
#include "jinja/globals.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "jinja/filters_support.h"
#include "json/key_hash.h"
#include "util/try.h"

namespace vt::jinja {
namespace {

using builtin::invalid;
using builtin::wrong_kind;

// The error text in `range_function` repeats this number, so change both together.
constexpr Int kMaxRangeItems = 100000;

// Keywords are inserted after the source's entries with `insert_or_assign`, so a keyword replaces
// a key of the same name. Any second positional argument fails before the source is read.
std::expected<Mapping, Error> entries_from(std::string_view name, const Args& args) {
  if (args.positional().size() > 1) {
    return std::unexpected(Error(ErrorKind::TooManyArguments));
  }
  Mapping entries;
  if (!args.positional().empty()) {
    const Value& source = args.positional().front();
    if (source.kind() == Value::Kind::Namespace) {
      entries = source.as_namespace()->attributes();
    } else if (source.is_mapping()) {
      entries.reserve(source.mapping_size() + args.keywords().size());
      for (std::size_t i = 0; i < source.mapping_size(); ++i) {
        (void)entries.insert_or_assign(source.mapping_key_at(i), source.mapping_value_at(i));
      }
    } else {
      return std::unexpected(wrong_kind(name, "a map", source));
    }
  }
  for (const Keyword& keyword : args.keywords()) {
    (void)entries.insert_or_assign(Value::string(std::string(keyword.name)), keyword.value);
  }
  return entries;
}

}  // namespace

std::expected<Value, Error> range_function(State&, const Args& args) {
  if (!args.keywords().empty() || args.positional().size() > 3) {
    return std::unexpected(Error(ErrorKind::TooManyArguments));
  }
  if (args.positional().empty()) {
    return std::unexpected(Error(ErrorKind::MissingArgument));
  }
  Int bounds[3] = {0, 0, 1};
  const std::size_t given = args.positional().size();
  for (std::size_t i = 0; i < given; ++i) {
    const Value& argument = args.positional()[i];
    if (!argument.is_int()) {
      return std::unexpected(wrong_kind("range", "integers", argument));
    }
    // One argument is the stop; two or three start with the start.
    bounds[given == 1 ? 1 : i] = argument.as_int();
  }
  const auto [start, stop, step] = bounds;
  if (step == 0) {
    return std::unexpected(invalid("range", "step must not be zero"));
  }
  Int span = 0;
  // The span runs from start to stop in the direction of the step. Its subtraction can overflow,
  // and an overflow counts as too many items.
  const bool huge = __builtin_sub_overflow(step > 0 ? stop : start, step > 0 ? start : stop, &span);
  const Int step_size = step > 0 ? step : -step;
  // The count rounds up: range(10, 0, -3) has span 10 and step size 3, so 10 / 3 = 3 plus 1 for
  // the remainder gives 4 items: 10, 7, 4, 1. An empty or backward span gives 0 items.
  const Int count = span <= 0 ? 0 : span / step_size + (span % step_size != 0 ? 1 : 0);
  if (huge || count > kMaxRangeItems) {
    return std::unexpected(invalid("range", "more than 100000 items"));
  }
  std::vector<Value> items;
  items.reserve(static_cast<std::size_t>(count));
  for (Int i = 0; i < count; ++i) {
    items.push_back(Value::integer(start + i * step));
  }
  return Value::sequence(std::move(items));
}

std::expected<Value, Error> dict_function(State&, const Args& args) {
  VT_ASSIGN_OR_RETURN(Mapping entries, entries_from("dict", args));
  return Value::mapping(std::move(entries));
}

std::expected<Value, Error> namespace_function(State& state, const Args& args) {
  VT_ASSIGN_OR_RETURN(Mapping entries, entries_from("namespace", args));
  return state.make_namespace(std::move(entries));
}

std::expected<Value, Error> debug_function(State& state, const Args& args) {
  VT_TRY(args.expect_none());
  // Inner scopes come first, so the first value seen under a name is the one the call sees.
  std::unordered_set<std::string, json::KeyHash> seen;
  std::string out = "{\n";
  state.visit_variables([&](std::string_view name, const Value& value) {
    // A name seen before belongs to an outer scope and is skipped.
    if (!seen.emplace(name).second) {
      return;
    }
    out += "    ";
    builtin::append_literal(out, Value::borrowed_string(name));
    out += ": ";
    builtin::append_pretty(out, value, 4);
    out += ",\n";
  });
  out += '}';
  // With no variables the output would be "{\n}", so the compact "{}" replaces it.
  if (seen.empty()) {
    out = "{}";
  }
  return Value::string(std::move(out));
}

}  // namespace vt::jinja
