// Helpers the filter families share: reading arguments, and the per-family tables.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "liquid/error.h"
#include "liquid/filters.h"
#include "liquid/value.h"

namespace vt::liquid {

// A value's printed text, borrowed when the value already is a text.
class TextArg {
 public:
  explicit TextArg(const Value& value) {
    if (value.kind() == Value::Kind::String) {
      view_ = value.as_text();
    } else {
      owned_ = to_output(value);
      view_ = owned_;
    }
  }
  TextArg(const TextArg&) = delete;
  TextArg& operator=(const TextArg&) = delete;

  std::string_view view() const { return view_; }

 private:
  std::string owned_;
  std::string_view view_;
};

// The positional argument `i`, or `fallback` when it was not given.
inline Value arg_or(const FilterArgs& args, std::size_t i, Value fallback) {
  return i < args.positional.size() ? args.positional[i] : std::move(fallback);
}

// An integer argument: integers, floats (truncated) and texts holding an integer.
std::expected<std::int64_t, Error> integer_arg(const Value& value);
// The positional argument `i` read as an integer, or `fallback` when it was not given.
std::expected<std::int64_t, Error> integer_arg_or(const FilterArgs& args, std::size_t i,
                                                  std::int64_t fallback);

// The most items a filter builds from one range: a range is two integers until a filter needs its
// items one by one, and then a long one would exhaust memory.
inline constexpr std::size_t kMaxRangeItems = 1'000'000;

// Fails unless a range is short enough to build (any other value is).
std::expected<void, Error> check_buildable(const Value& value);

// The items of a list input: a sequence's items with nested sequences flattened, nothing for
// nil, the input itself for anything else. Fails on a range too long to build.
std::expected<std::vector<Value>, Error> flatten_items(const Value& input);

// The member `name` of an object item, or nil.
Value property_of(const Value& item, std::string_view name);

// Number of Unicode scalar values, and the byte length of the first `count` of them.
std::size_t utf8_length(std::string_view text);
std::size_t utf8_prefix_bytes(std::string_view text, std::size_t count);

std::span<const FilterSpec> text_filters();
std::span<const FilterSpec> web_filters();
std::span<const FilterSpec> list_filters();
std::span<const FilterSpec> math_filters();
std::span<const FilterSpec> date_filters();

}  // namespace vt::liquid
