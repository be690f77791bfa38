/*
 * Implements the shape filters: measuring, reversing, taking the first or last item, copying,
 * cutting into batches or slices, chaining, zipping and joining into text. Most of them read their
 * input through items_of or iterate, which turn a non-iterable into a wrong_kind error naming the
 * filter, and then build a new sequence or string from the copied items. Filters with arguments
 * bind them by keyword or position first, so a bad argument fails before the input is read.
 * group_count checks the size argument of batch and slice against one shared limit.
 */
#include "jinja/filters_sequence.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jinja/filters_support.h"
#include "util/try.h"

namespace vt::jinja {
namespace {

using builtin::invalid;
using builtin::items_of;
using builtin::wrong_kind;

// Bounds the groups that `batch` and `slice` make, like `range`'s item limit.
constexpr Int kMaxGroups = 100000;

// Used by batch and slice, which both require this argument. A null pointer is reported as if the
// value were Value(), and the count must be an integer from 1 to kMaxGroups inclusive.
std::expected<Int, Error> group_count(std::string_view name, const Value* argument) {
  if (argument == nullptr || !argument->is_int()) {
    return std::unexpected(wrong_kind(name, "an integer count", argument ? *argument : Value()));
  }
  const Int count = argument->as_int();
  if (count < 1 || count > kMaxGroups) {
    return std::unexpected(invalid(name, "count must be between 1 and 100000"));
  }
  return count;
}

}  // namespace

std::expected<Value, Error> length_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  // Undefined is answered before length_of is asked, so it measures 0 rather than failing.
  if (input.is_undefined()) {
    return Value::integer(0);
  }
  const auto length = length_of(input);
  if (!length) {
    return std::unexpected(wrong_kind("length", "a string, sequence or map", input));
  }
  return Value::integer(static_cast<Int>(*length));
}

std::expected<Value, Error> reverse_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  // A text iterates into one-character strings, so reversing the items and concatenating them
  // rebuilds the reversed text. A mapping yields its keys reversed, as a sequence.
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, items_of("reverse", input));
  std::reverse(items.begin(), items.end());
  if (!input.is_string()) {
    return Value::sequence(std::move(items));
  }
  std::string text;
  text.reserve(input.as_string().size());
  for (const Value& character : items) {
    text += character.as_string();
  }
  return Value::string(std::move(text));
}

std::expected<Value, Error> first_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  // A sequence is indexed directly, which avoids copying every item. An empty input gives the
  // undefined Value() instead of an error.
  if (input.is_sequence()) {
    return input.sequence_size() == 0 ? Value() : input.sequence_at(0);
  }
  VT_ASSIGN_OR_RETURN(const std::vector<Value> items, items_of("first", input));
  return items.empty() ? Value() : items.front();
}

std::expected<Value, Error> last_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  if (input.is_sequence()) {
    const std::size_t size = input.sequence_size();
    return size == 0 ? Value() : input.sequence_at(size - 1);
  }
  // Any other iterable is copied in full just to take its last item.
  VT_ASSIGN_OR_RETURN(const std::vector<Value> items, items_of("last", input));
  return items.empty() ? Value() : items.back();
}

std::expected<Value, Error> list_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  // Always a new sequence, as a copy is another list (`sameas` tells them apart).
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, items_of("list", input));
  return Value::sequence(std::move(items));
}

std::expected<Value, Error> batch_filter(State&, const Value& input, const Args& args) {
  // linecount is required and fill_with is optional. A none input batches like an empty one and
  // gives an empty sequence.
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 2>{"linecount", "fill_with"}, 1));
  VT_ASSIGN_OR_RETURN(const Int size, group_count("batch", bound[0]));
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, items_of("batch", builtin::none_as_empty(input)));
  const std::size_t per_batch = static_cast<std::size_t>(size);
  std::vector<Value> batches;
  // Items move out of the local copy in steps of per_batch. For example, five items with linecount
  // 2 give [a,b], [c,d], [e].
  for (std::size_t start = 0; start < items.size(); start += per_batch) {
    const std::size_t end = std::min(items.size(), start + per_batch);
    std::vector<Value> batch(std::make_move_iterator(items.begin() + start),
                             std::make_move_iterator(items.begin() + end));
    if (!builtin::is_absent(bound[1])) {
      // Only the final short batch grows, because every earlier batch already has per_batch items.
      // With fill x the example above ends in [e,x]. A none or undefined fill counts as absent, so
      // it never pads.
      batch.resize(per_batch, *bound[1]);
    }
    batches.push_back(Value::sequence(std::move(batch)));
  }
  return Value::sequence(std::move(batches));
}

std::expected<Value, Error> slice_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 2>{"slices", "fill_with"}, 1));
  VT_ASSIGN_OR_RETURN(const Int count, group_count("slice", bound[0]));
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, items_of("slice", input));
  // The first `length % slices` slices hold one item more; a fill value pads the others.
  const std::size_t slices = static_cast<std::size_t>(count);
  // For example, seven items in 3 slices give per_slice 2 and longer 1, so the sizes are 3, 2, 2.
  // Two items in 3 slices give [a], [b], [].
  const std::size_t per_slice = items.size() / slices;
  const std::size_t longer = items.size() % slices;
  std::vector<Value> result;
  result.reserve(slices);
  std::size_t start = 0;
  for (std::size_t i = 0; i < slices; ++i) {
    const std::size_t end = start + per_slice + (i < longer ? 1 : 0);
    std::vector<Value> slice(std::make_move_iterator(items.begin() + start),
                             std::make_move_iterator(items.begin() + end));
    // When the items divide evenly (longer 0) nothing is padded. Otherwise each shorter slice gets
    // one fill value, so 7 into 3 becomes 3, 3, 3 and 2 into 3 gives [a], [b], [x].
    if (i >= longer && longer != 0 && !builtin::is_absent(bound[1])) {
      slice.push_back(*bound[1]);
    }
    result.push_back(Value::sequence(std::move(slice)));
    start = end;
  }
  return Value::sequence(std::move(result));
}

std::expected<Value, Error> chain_filter(State&, const Value& input, const Args& args) {
  // Only positional iterables are taken. They are appended in order after the input's items, and
  // the first one that is not iterable fails the whole call.
  if (!args.keywords().empty()) {
    return std::unexpected(Error(ErrorKind::TooManyArguments));
  }
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, items_of("chain", input));
  for (const Value& more : args.positional()) {
    VT_ASSIGN_OR_RETURN(std::vector<Value> next, items_of("chain", more));
    items.insert(items.end(), std::make_move_iterator(next.begin()),
                 std::make_move_iterator(next.end()));
  }
  return Value::sequence(std::move(items));
}

std::expected<Value, Error> zip_filter(State&, const Value& input, const Args& args) {
  if (!args.keywords().empty()) {
    return std::unexpected(Error(ErrorKind::TooManyArguments));
  }
  std::vector<std::vector<Value>> columns;
  VT_ASSIGN_OR_RETURN(std::vector<Value> first, items_of("zip", input));
  columns.push_back(std::move(first));
  for (const Value& more : args.positional()) {
    VT_ASSIGN_OR_RETURN(std::vector<Value> column, items_of("zip", more));
    columns.push_back(std::move(column));
  }
  // The result is as long as the shortest iterable. Extra items of longer ones are dropped, and
  // with no extra argument each item becomes a one-item sequence.
  std::size_t rows = columns.front().size();
  for (const auto& column : columns) {
    rows = std::min(rows, column.size());
  }
  std::vector<Value> zipped;
  zipped.reserve(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    std::vector<Value> tuple;
    tuple.reserve(columns.size());
    for (auto& column : columns) {
      // Moving out is possible because each column is a local copy and each row is read only once.
      tuple.push_back(std::move(column[row]));
    }
    zipped.push_back(Value::sequence(std::move(tuple)));
  }
  return Value::sequence(std::move(zipped));
}

std::expected<Value, Error> join_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 2>{"d", "attribute"}, 0));
  std::string separator;
  if (!builtin::is_absent(bound[0])) {
    separator = to_text(*bound[0]);
  }
  std::optional<builtin::AttributePath> path;
  if (!builtin::is_absent(bound[1])) {
    VT_ASSIGN_OR_RETURN(path, builtin::AttributePath::parse("join", *bound[1]));
  }
  VT_ASSIGN_OR_RETURN(const Iteration items, builtin::iterate("join", input));
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes between items only, so one item gives no separator and an empty input
    // gives "".
    if (i != 0) {
      out += separator;
    }
    if (!path) {
      append_printed(out, items.at(i));
      continue;
    }
    // A failed lookup on any item aborts the whole join, with no partial text.
    VT_ASSIGN_OR_RETURN(const Value value, path->lookup(items.at(i)));
    append_printed(out, value);
  }
  return Value::string(std::move(out));
}

}  // namespace vt::jinja
