/*
 * Provides the helpers shared by the builtin filters. Error builders prefix the filter name;
 * argument readers treat null, undefined and none alike as absent. Further helpers cover literal
 * and indented printing, iteration that fails with a named error, dotted attribute paths, case
 * folding, and an ordering with a stable sort built on it. Errors flow wrong_kind → invalid → an
 * InvalidOperation Error reading "name: expected X, got kind". Ordering flows from compare through
 * sort_order, which makes it weak and puts NaN last, into stable_order, which sorts positions.
 * Callers usually pass keys through folded before sorting them.
 */
#include "jinja/filters_support.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "jinja/unicode_case.h"
#include "util/try.h"

namespace vt::jinja::builtin {

// The message reads like "sort: detail", so every error names the filter that raised it.
Error invalid(std::string_view name, std::string_view detail) {
  std::string text(name);
  text += ": ";
  text += detail;
  return Error(ErrorKind::InvalidOperation, std::move(text));
}

Error wrong_kind(std::string_view name, std::string_view wanted, const Value& got) {
  std::string detail = "expected ";
  detail += wanted;
  detail += ", got ";
  detail += kind_name(got.kind());
  return invalid(name, detail);
}

// A missing argument and an explicit none or undefined all mean "use the default", so none can
// never be passed as a real value through these readers.
bool is_absent(const Value* argument) {
  return argument == nullptr || argument->is_undefined() || argument->is_none();
}

// An absent argument gives the fallback. Any other kind than integer, a numeric string or a float
// included, is an error rather than converted.
std::expected<Int, Error> int_argument(std::string_view name, const Value* argument, Int fallback) {
  if (is_absent(argument)) {
    return fallback;
  }
  if (!argument->is_int()) {
    return std::unexpected(wrong_kind(name, "an integer", *argument));
  }
  return argument->as_int();
}

std::expected<bool, Error> bool_argument(std::string_view name, const Value* argument,
                                         bool fallback) {
  if (is_absent(argument)) {
    return fallback;
  }
  if (!argument->is_bool()) {
    return std::unexpected(wrong_kind(name, "a boolean", *argument));
  }
  return argument->as_bool();
}

// This reader has no fallback, so absence is an error too. A null pointer is reported with the
// kind of an empty Value().
std::expected<std::string_view, Error> string_argument(std::string_view name,
                                                       const Value* argument) {
  if (argument == nullptr || !argument->is_string()) {
    return std::unexpected(wrong_kind(name, "a string", argument ? *argument : Value()));
  }
  return argument->as_string();
}

// Drops the first and last character of the printed one-item list, which are its brackets, leaving
// the item as it appears inside a container.
void append_literal(std::string& out, const Value& value) {
  // The printing rule quotes texts only inside containers: print a list of one and unwrap it.
  std::string item;
  append_printed(item, Value::sequence({value}));
  out.append(item, 1, item.size() - 2);
}

namespace {

// Limits recursion on deeply nested values. Past this depth the remaining value is printed in the
// one-line literal style.
constexpr int kMaxPprintDepth = 200;

// One value in the literal style, containers spread over lines with four blanks per level.
void append_pretty_at(std::string& out, const Value& value, std::size_t indent, int depth) {
  const bool sequence = value.is_sequence();
  const std::size_t size =
      sequence ? value.sequence_size() : (value.is_mapping() ? value.mapping_size() : 0);
  // Scalars and empty containers print on one line, so only non-empty sequences and mappings are
  // spread out.
  if (size == 0 || depth > kMaxPprintDepth) {
    append_literal(out, value);
    return;
  }
  // Each item goes on its own line, indented four more than the bracket and followed by a comma,
  // the last one included. A mapping entry puts its key and value on one line around ": ". The
  // closing bracket returns to `indent`, so nested [x,[y]] lays out as four- and eight-blank
  // levels.
  out += sequence ? "[\n" : "{\n";
  for (std::size_t i = 0; i < size; ++i) {
    out.append(indent + 4, ' ');
    if (sequence) {
      append_pretty_at(out, value.sequence_at(i), indent + 4, depth + 1);
    } else {
      append_pretty_at(out, value.mapping_key_at(i), indent + 4, depth + 1);
      out += ": ";
      append_pretty_at(out, value.mapping_value_at(i), indent + 4, depth + 1);
    }
    out += ",\n";
  }
  out.append(indent, ' ');
  out += sequence ? ']' : '}';
}

}  // namespace

// `indent` is the column of the caller's current line. The opening bracket is not indented, since
// the caller has already written up to it.
void append_pretty(std::string& out, const Value& value, std::size_t indent) {
  append_pretty_at(out, value, indent, 0);
}

std::expected<Iteration, Error> iterate(std::string_view name, const Value& input) {
  auto iteration = Iteration::of(input);
  if (!iteration) {
    return std::unexpected(wrong_kind(name, "an iterable", input));
  }
  return iteration;
}

// Copies every item into a vector the caller owns, so callers can reorder or move the items
// without touching the input.
std::expected<std::vector<Value>, Error> items_of(std::string_view name, const Value& input) {
  VT_ASSIGN_OR_RETURN(const Iteration iteration, iterate(name, input));
  std::vector<Value> items;
  items.reserve(iteration.size());
  for (std::size_t i = 0; i < iteration.size(); ++i) {
    items.push_back(iteration.at(i));
  }
  return items;
}

const Value& none_as_empty(const Value& input) {
  // A function-local static, so the returned reference stays valid after return. Undefined
  // iterates over nothing, which lets callers treat none as an empty input.
  static const Value undefined;
  return input.is_none() ? undefined : input;
}

// An integer spec is one position step. A text is split on every dot, and a step of 1 to 18
// decimal digits becomes an integer position: "items.0.name" gives "items", 0, "name". The
// 18-digit limit keeps the value below 10^18; longer digit runs, empty steps (as in "a..b") and
// leading-zero forms other than the digits themselves stay or become as shown, e.g. "007" reads as
// 7.
std::expected<AttributePath, Error> AttributePath::parse(std::string_view name, const Value& spec) {
  AttributePath path;
  if (spec.is_int()) {
    path.steps_.push_back(spec);
    return path;
  }
  if (!spec.is_string()) {
    return std::unexpected(wrong_kind(name, "an attribute name or position", spec));
  }
  const std::string_view text = spec.as_string();
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view step =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    bool digits = !step.empty() && step.size() <= 18;
    for (const char c : step) {
      digits = digits && c >= '0' && c <= '9';
    }
    if (digits) {
      Int position = 0;
      for (const char c : step) {
        position = position * 10 + (c - '0');
      }
      path.steps_.push_back(Value::integer(position));
    } else {
      path.steps_.push_back(Value::string(std::string(step)));
    }
    if (dot == std::string_view::npos) {
      return path;
    }
    start = dot + 1;
  }
}

// Integer steps go through get_item and text steps through get_attribute, each applied to the
// previous result. The first failing step ends the lookup with its error.
std::expected<Value, Error> AttributePath::lookup(const Value& item) const {
  Value current = item;
  for (const Value& step : steps_) {
    VT_ASSIGN_OR_RETURN(current, step.is_int() ? get_item(current, step)
                                               : get_attribute(current, step.as_string()));
  }
  return current;
}

Value folded(const Value& value) {
  if (!value.is_string()) {
    return value;
  }
  // ASCII without capitals folds to itself: keep the text rather than copy it.
  const std::string_view text = value.as_string();
  // Any capital or any byte of 0x80 or above sends the text through unicode_case::fold.
  // Non-strings were already returned unchanged above.
  const bool unchanged = std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80 && !(c >= 'A' && c <= 'Z');
  });
  return unchanged ? value : Value::string(unicode_case::fold(text));
}

namespace {

bool is_nan(const Value& value) {
  return value.is_float() && std::isnan(value.as_float());
}

}  // namespace

// Turns compare's partial order into a weak one. When exactly one side is NaN, the NaN sorts after
// the other. Any other unordered pair, such as two NaNs, counts as equivalent.
std::weak_ordering sort_order(const Value& a, const Value& b) {
  const std::partial_ordering order = compare(a, b);
  if (order == std::partial_ordering::less) {
    return std::weak_ordering::less;
  }
  if (order == std::partial_ordering::greater) {
    return std::weak_ordering::greater;
  }
  if (order == std::partial_ordering::unordered && is_nan(a) != is_nan(b)) {
    return is_nan(a) ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  return std::weak_ordering::equivalent;
}

// Returns a permutation of positions into keys, not the keys themselves. With reverse only the
// direction of `before` flips, so equal keys still keep their input order.
std::vector<std::size_t> stable_order(const std::vector<Value>& keys, bool reverse) {
  // A bottom-up merge sort of positions: stable, and safe whatever the order's quirks (a merge
  // never reads outside its runs), which std::sort does not promise.
  const auto before = [&](std::size_t a, std::size_t b) {
    const std::weak_ordering o = sort_order(keys[a], keys[b]);
    return reverse ? o > 0 : o < 0;
  };
  const std::size_t n = keys.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::vector<std::size_t> merged(n);
  // Each pass merges neighbouring runs of `width` positions into `merged`. For n = 5 the runs are
  // (0,1)(2,3)(4), then (0–3)(4), then all five. A tail run with no right half is copied as it is.
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t start = 0; start < n; start += 2 * width) {
      const std::size_t middle = std::min(start + width, n);
      const std::size_t end = std::min(start + 2 * width, n);
      std::size_t left = start;
      std::size_t right = middle;
      for (std::size_t out = start; out < end; ++out) {
        const bool take_right =
            right < end && (left == middle || before(order[right], order[left]));
        merged[out] = take_right ? order[right++] : order[left++];
      }
    }
    // Every position from 0 to n-1 was written this pass, so swapping leaves the full result in
    // `order`. The stale buffer is overwritten on the next pass.
    order.swap(merged);
  }
  return order;
}

}  // namespace vt::jinja::builtin
