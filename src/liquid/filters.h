// The standard filters, looked up by name when a template is parsed.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "liquid/error.h"
#include "liquid/value.h"

namespace vt::liquid {

struct FilterArgs {
  std::span<const Value> positional;
  // The `allow_false` keyword of `default`.
  bool allow_false = false;
};

using FilterFunction = std::expected<Value, Error> (*)(const Value& input, const FilterArgs& args);

struct FilterSpec {
  std::string_view name;
  FilterFunction function;
  std::uint8_t min_args;
  std::uint8_t max_args;
  bool takes_allow_false = false;
};

// The most positional arguments any filter takes.
inline constexpr std::size_t kMaxFilterArgs = 2;

const FilterSpec* find_filter(std::string_view name);

}  // namespace vt::liquid
