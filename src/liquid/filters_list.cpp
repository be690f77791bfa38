// Filters on lists, and the few that take any value (default, size, slice).
#include <algorithm>
#include <string>
#include <unordered_map>

#include "json/key_hash.h"
#include "liquid/filter_support.h"
#include "liquid/number.h"
#include "util/ascii.h"
#include "util/try.h"

namespace vt::liquid {

namespace {

using Result = std::expected<Value, Error>;

// Of an object, its first [key, value] pair (`last` has no such reading).
Result first(const Value& input, const FilterArgs&) {
  // Objects are tested before sequences, so an object's first item is its [key, value] entry.
  if (input.kind() == Value::Kind::Object) {
    return input.as_object().empty() ? Value() : input.entry(0);
  }
  // Empty sequences and every other kind, text included, give nil.
  return input.is_sequence() && input.length() > 0 ? input.at(0) : Value();
}

Result last(const Value& input, const FilterArgs&) {
  // Objects and texts count as empty here, so they give nil.
  const Count n = input.is_sequence() ? input.length() : 0;
  return n > 0 ? input.at(n - 1) : Value();
}

Result join(const Value& input, const FilterArgs& args) {
  // The glue defaults to one space; a glue that is not text is joined as its printed form.
  const TextArg glue(arg_or(args, 0, Value::view(" ")));
  std::string out;
  bool first_item = true;
  // Nested arrays are flattened first, so [[1, 2], 3] joined with "-" gives "1-2-3".
  VT_ASSIGN_OR_RETURN(const std::vector<Value> items, flatten_items(input));
  for (const Value& item : items) {
    if (!first_item) {
      out += glue.view();
    }
    first_item = false;
    append_output(item, out);
  }
  return Value::text(std::move(out));
}

Result reverse(const Value& input, const FilterArgs&) {
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, flatten_items(input));
  // A non-sequence input comes back as a one-item list and nil as an empty list.
  std::reverse(items.begin(), items.end());
  return Value::list(std::move(items));
}

Result concat(const Value& input, const FilterArgs& args) {
  // Reading positional[0] unchecked relies on the table's minimum of one argument.
  const Value& other = args.positional[0];
  if (!other.is_sequence()) {
    return std::unexpected(Error("concat filter requires an array argument"));
  }
  // The argument is checked before its items are read one by one; unlike the input it is not
  // flattened, so [1] concat [[2]] gives [1, [2]].
  VT_TRY(check_buildable(other));
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, flatten_items(input));
  for (Count i = 0, n = other.length(); i < n; ++i) {
    items.push_back(other.at(i));
  }
  return Value::list(std::move(items));
}

// What `map` takes from one item: an object's member; from a text, the key itself when the text
// holds it (as `contains` finds it), else nil.
Value mapped(const Value& item, const Value& key, std::string_view key_text) {
  if (item.kind() == Value::Kind::String) {
    // For "hello" and key "ell" this returns "ell"; for key "xyz" it returns nil.
    return contains(item, key) ? key : Value();
  }
  return property_of(item, key_text);
}

Result map(const Value& input, const FilterArgs& args) {
  const Value& key = args.positional[0];
  // The key's text is computed once and reused for every item.
  const TextArg property(key);
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, flatten_items(input));
  for (Value& item : items) {
    item = mapped(item, key, property.view());
  }
  return Value::list(std::move(items));
}

Result compact(const Value& input, const FilterArgs& args) {
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, flatten_items(input));
  // With no argument nil items are dropped; with a property, items whose member is nil are
  // dropped, which includes every non-object item.
  if (args.positional.empty()) {
    std::erase_if(items, [](const Value& item) { return item.is_nil(); });
  } else {
    const TextArg property(args.positional[0]);
    std::erase_if(items,
                  [&](const Value& item) { return property_of(item, property.view()).is_nil(); });
  }
  return Value::list(std::move(items));
}

Result where(const Value& input, const FilterArgs& args) {
  const TextArg property(args.positional[0]);
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, flatten_items(input));
  // With no target, or a nil target, only items whose member is truthy are kept.
  if (args.positional.size() < 2 || args.positional[1].is_nil()) {
    std::erase_if(items,
                  [&](const Value& item) { return !property_of(item, property.view()).truthy(); });
  } else {
    const Value& target = args.positional[1];
    std::erase_if(items, [&](const Value& item) {
      return !equal(property_of(item, property.view()), target);
    });
  }
  return Value::list(std::move(items));
}

// A key under which equal values always meet; values under one key are then compared in full.
std::string bucket_key(const Value& value) {
  // The kind byte comes first, so the integer 1 and the text "1" print alike yet land in different
  // buckets.
  std::string key(1, static_cast<char>(value.kind()));
  append_output(value, key);
  return key;
}

Result uniq(const Value& input, const FilterArgs& args) {
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, flatten_items(input));
  std::string_view property;
  std::optional<TextArg> property_text;
  if (!args.positional.empty()) {
    property_text.emplace(args.positional[0]);
    property = property_text->view();
  }
  // Each bucket holds indexes into `keys`, and items are compared in full only within one bucket.
  std::unordered_map<std::string, std::vector<std::size_t>, json::KeyHash> seen;
  std::vector<Value> out;
  std::vector<Value> keys;
  for (Value& item : items) {
    // With a property, items are deduplicated on that member; items lacking it all share the key
    // nil, so only the first of them stays.
    Value key = property_text ? property_of(item, property) : item;
    std::vector<std::size_t>& bucket = seen[bucket_key(key)];
    const bool repeated = std::any_of(bucket.begin(), bucket.end(),
                                      [&](std::size_t i) { return equal(keys[i], key); });
    // The first item with a given key is kept and any later duplicates are dropped.
    if (!repeated) {
      bucket.push_back(keys.size());
      keys.push_back(std::move(key));
      out.push_back(std::move(item));
    }
  }
  return Value::list(std::move(out));
}

// A total order for sorting: nil last, numbers and texts by value, other kinds by kind.
bool sorts_before(const Value& a, const Value& b) {
  if (a.is_nil() || b.is_nil()) {
    // Nil sorts after every other value, and two nils are unordered, so this returns false for
    // them.
    return !a.is_nil() && b.is_nil();
  }
  // order decides whenever it returns a result; the kind ranking below is used only for pairs it
  // cannot compare.
  if (const std::optional<int> ordering = order(a, b)) {
    return *ordering < 0;
  }
  // Numbers rank 0 and other kinds rank by their enum value, so values of differing kinds still
  // get a consistent order.
  const auto rank = [](const Value& v) { return v.is_number() ? 0 : static_cast<int>(v.kind()); };
  return rank(a) < rank(b);
}

// Sorts by key, keeping equal keys in their order. The position breaks ties, which keeps the sort
// stable without std::stable_sort's temporary buffer.
template <class Less>
Result sort_by(const Value& input, const FilterArgs& args, Less less) {
  VT_ASSIGN_OR_RETURN(std::vector<Value> items, flatten_items(input));
  std::optional<TextArg> property;
  if (!args.positional.empty()) {
    property.emplace(args.positional[0]);
  }
  struct Keyed {
    Value key;
    std::size_t position;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    keyed.push_back({property ? property_of(items[i], property->view()) : items[i], i});
  }
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    if (less(a.key, b.key)) {
      return true;
    }
    // On equal keys the earlier position wins: keys tied at positions 3 and 1 put item 1 first.
    return !less(b.key, a.key) && a.position < b.position;
  });
  std::vector<Value> sorted;
  sorted.reserve(items.size());
  for (const Keyed& k : keyed) {
    // Items are taken from their original slots by position, and each is moved only once.
    sorted.push_back(std::move(items[k.position]));
  }
  return Value::list(std::move(sorted));
}

Result sort(const Value& input, const FilterArgs& args) {
  return sort_by(input, args, sorts_before);
}

Result sort_natural(const Value& input, const FilterArgs& args) {
  return sort_by(input, args, [](const Value& a, const Value& b) {
    if (a.is_nil() || b.is_nil()) {
      return !a.is_nil() && b.is_nil();
    }
    // Texts compare case-insensitively by their printed form, so "A" sorts before "b"; nil still
    // goes last.
    return ascii::compare_lowered(to_output(a), to_output(b)) < 0;
  });
}

Result sum(const Value& input, const FilterArgs& args) {
  std::optional<TextArg> property;
  if (!args.positional.empty()) {
    property.emplace(args.positional[0]);
  }
  std::int64_t integer_total = 0;
  double float_total = 0;
  bool is_float = false;
  VT_ASSIGN_OR_RETURN(const std::vector<Value> items, flatten_items(input));
  for (const Value& item : items) {
    const Number n = to_number(property ? property_of(item, property->view()) : item);
    // Once any float is seen the rest is summed as a double, with the integer total converted at
    // the switch.
    if (n.is_float || is_float) {
      if (!is_float) {
        float_total = static_cast<double>(integer_total);
        is_float = true;
      }
      float_total += n.as_double();
    } else if (std::int64_t next; __builtin_add_overflow(integer_total, n.integer, &next)) {
      float_total = static_cast<double>(integer_total) + static_cast<double>(n.integer);
      is_float = true;
    } else {
      integer_total = next;
    }
  }
  return is_float ? Value::number(float_total) : Value::integer(integer_total);
}

Result size(const Value& input, const FilterArgs&) {
  switch (input.kind()) {
    case Value::Kind::String:
      // Texts count scalars rather than bytes, so "é" has size 1.
      return Value::integer(static_cast<std::int64_t>(utf8_length(input.as_text())));
    case Value::Kind::Array:
    case Value::Kind::Range:
      return count_value(input.length());
    case Value::Kind::Object:
      return Value::integer(static_cast<std::int64_t>(input.as_object().size()));
    default:
      // Nil, numbers and booleans have size 0.
      return Value::integer(0);
  }
}

Result default_value(const Value& input, const FilterArgs& args) {
  const Value fallback = arg_or(args, 0, Value::view(""));
  const bool is_false = input.kind() == Value::Kind::Bool && !input.as_bool();
  // false is replaced unless allow_false is set; true is always kept.
  if (input.is_nil() || (is_false && !args.allow_false)) {
    return fallback;
  }
  const bool empty = (input.kind() == Value::Kind::String && input.as_text().empty()) ||
                     (input.is_sequence() && input.length() == 0) ||
                     (input.kind() == Value::Kind::Object && input.as_object().empty());
  // Empty texts, sequences and objects are replaced as well, while 0 is kept.
  return empty ? fallback : input;
}

// Ruby-style slice bounds over `size` items: a negative start counts from the end; nullopt when
// out of range. The longest range has 2^64 items, so the bounds are reckoned in 128 bits.
std::optional<std::pair<Count, Count>> slice_bounds(std::int64_t start, std::int64_t length,
                                                    Count size) {
  using Wide = __int128;
  const auto n = static_cast<Wide>(size);
  // With size 5, start -2 gives from 3; start -6 gives -1, which is out of range; start 5 equals
  // n, which is allowed and yields an empty slice.
  const Wide from = start < 0 ? start + n : start;
  if (from < 0 || from > n || length < 0) {
    return std::nullopt;
  }
  // The end is clamped to the size: from 3 with length 10 over 5 items gives (3, 5).
  return std::pair<Count, Count>(static_cast<Count>(from),
                                 static_cast<Count>(std::min<Wide>(from + length, n)));
}

Result slice(const Value& input, const FilterArgs& args) {
  VT_ASSIGN_OR_RETURN(const std::int64_t start, integer_arg(args.positional[0]));
  // Without a second argument the slice length is 1.
  VT_ASSIGN_OR_RETURN(const std::int64_t length, integer_arg_or(args, 1, 1));
  if (input.is_sequence()) {
    std::vector<Value> items;
    if (auto bounds = slice_bounds(start, length, input.length())) {
      const auto [from, to] = *bounds;
      // The check is made on a range spanning only the slice's first to last item, so a short
      // slice of a huge range passes.
      if (input.kind() == Value::Kind::Range && to > from) {
        // Only the slice is built.
        VT_TRY(check_buildable(Value::range(input.at(from).as_int(), input.at(to - 1).as_int())));
      }
      for (Count i = from; i < to; ++i) {
        items.push_back(input.at(i));
      }
    }
    // An out-of-range start or a negative length gives an empty list.
    return Value::list(std::move(items));
  }
  // Any non-sequence input, numbers included, is sliced as its printed text.
  const TextArg text(input);
  const std::string_view view = text.view();
  auto bounds = slice_bounds(start, length, utf8_length(view));
  if (!bounds) {
    return Value::view("");
  }
  const auto from_scalar = static_cast<std::size_t>(bounds->first);
  const auto scalars = static_cast<std::size_t>(bounds->second - bounds->first);
  const std::size_t from = utf8_prefix_bytes(view, from_scalar);
  // The second prefix is measured from `from`, so for "héllo" with start 1 and length 2 the bytes
  // run from 1 to 4, giving "él".
  const std::size_t to = from + utf8_prefix_bytes(view.substr(from), scalars);
  return Value::text(std::string(view.substr(from, to - from)));
}

// The two numbers are the minimum and maximum positional arguments; only default also accepts
// allow_false.
constexpr FilterSpec kListFilters[] = {
    {"compact", compact, 0, 1}, {"concat", concat, 1, 1},   {"default", default_value, 0, 1, true},
    {"first", first, 0, 0},     {"join", join, 0, 1},       {"last", last, 0, 0},
    {"map", map, 1, 1},         {"reverse", reverse, 0, 0}, {"size", size, 0, 0},
    {"slice", slice, 1, 2},     {"sort", sort, 0, 1},       {"sort_natural", sort_natural, 0, 1},
    {"sum", sum, 0, 1},         {"uniq", uniq, 0, 1},       {"where", where, 1, 2},
};

}  // namespace

std::span<const FilterSpec> list_filters() {
  return kListFilters;
}

}  // namespace vt::liquid
