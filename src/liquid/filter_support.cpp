/*
 * Converts filter arguments to integers, limits how long a range may be before it is expanded,
 * turns list inputs into flat vectors of items, reads object members and measures UTF-8 text.
 * flatten_items checks the outer input and then hands it to flatten_into, which recurses through
 * nested sequences and checks each one before reading its items. An over-long range at any level
 * therefore fails the whole call. Sequences nested past the depth bound are kept whole as items
 * instead of being opened.
 */
#include "liquid/filter_support.h"

#include <string>

#include "liquid/number.h"
#include "util/try.h"
#include "util/utf8.h"

namespace vt::liquid {

namespace {

// Recursion stops at this depth: a sequence met at depth 100 is pushed as one item rather than
// flattened.
constexpr std::size_t kMaxFlattenDepth = 100;

std::expected<void, Error> flatten_into(const Value& value, std::vector<Value>& out,
                                        std::size_t depth) {
  // This runs on every nested sequence as well as the outer one, so a long range inside an array
  // fails the whole flatten.
  VT_TRY(check_buildable(value));
  for (Count i = 0, n = value.length(); i < n; ++i) {
    Value item = value.at(i);
    if (item.is_sequence() && depth < kMaxFlattenDepth) {
      VT_TRY(flatten_into(item, out, depth + 1));
    } else {
      out.push_back(std::move(item));
    }
  }
  return {};
}

}  // namespace

std::expected<std::int64_t, Error> integer_arg(const Value& value) {
  if (std::optional<std::int64_t> integer = to_integer(value)) {
    return *integer;
  }
  // The printed value travels with the error so the message can show what failed to convert.
  return std::unexpected(Error("Invalid integer").with_detail("value", to_output(value)));
}

std::expected<std::int64_t, Error> integer_arg_or(const FilterArgs& args, std::size_t i,
                                                  std::int64_t fallback) {
  // Only a missing argument falls back; one that is given but not an integer is an error. With one
  // argument, index 1 yields the fallback.
  return i < args.positional.size() ? integer_arg(args.positional[i]) : fallback;
}

std::expected<void, Error> check_buildable(const Value& value) {
  // Only ranges are limited, and only by their reported length; a range of 1'000'001 items fails.
  if (value.kind() == Value::Kind::Range && value.length() > kMaxRangeItems) {
    return std::unexpected(Error("Range too long to build")
                               .with_detail("range", to_output(value))
                               .with_detail("limit", std::to_string(kMaxRangeItems)));
  }
  return {};
}

std::expected<std::vector<Value>, Error> flatten_items(const Value& input) {
  std::vector<Value> items;
  if (input.is_sequence()) {
    VT_TRY(check_buildable(input));
    // The reserve counts only outer items; flattened nested sequences grow the vector further.
    items.reserve(static_cast<std::size_t>(input.length()));
    VT_TRY(flatten_into(input, items, 0));
  } else if (!input.is_nil()) {
    // Any other non-nil value becomes a one-item list, while nil leaves the list empty.
    items.push_back(input);
  }
  return items;
}

Value property_of(const Value& item, std::string_view name) {
  if (item.kind() != Value::Kind::Object) {
    return Value();
  }
  const json::Value* found = item.as_object().find(name);
  // A missing member gives nil, the same result as a non-object item.
  return found != nullptr ? Value::borrow(*found) : Value();
}

std::size_t utf8_length(std::string_view text) {
  return utf8::count_scalars(text);
}

std::size_t utf8_prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  // Each pass steps over one lead byte and then its continuation bytes (10xxxxxx); for "é" (two
  // bytes) and count 1 the result is 2, and a count past the end gives text.size().
  for (std::size_t seen = 0; seen < count && pos < text.size(); ++seen) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
      ++pos;
    }
  }
  return pos;
}

}  // namespace vt::liquid
