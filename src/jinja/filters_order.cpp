// sort, min, max, unique and groupby: the filters that order or compare the items of a sequence.
#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jinja/filters_sequence.h"
#include "jinja/filters_support.h"
#include "util/try.h"

namespace vt::jinja {
namespace {

using builtin::iterate;

// How the items are keyed: by themselves or by attribute paths, texts folded unless case
// matters. `sort` takes several comma-separated paths; the others take one.
class Keying {
 public:
  // Reads case_sensitive first (default false, so texts fold), and an error there returns before
  // any path is read. A null, undefined or none attribute leaves paths_ empty, keying items by
  // themselves.
  static std::expected<Keying, Error> make(std::string_view name, const Value* case_sensitive,
                                           const Value* attribute, bool several_paths) {
    Keying keying;
    VT_ASSIGN_OR_RETURN(const bool sensitive, builtin::bool_argument(name, case_sensitive, false));
    keying.fold_ = !sensitive;
    if (builtin::is_absent(attribute)) {
      return keying;
    }
    std::vector<Value> specs;
    // Only sort passes several_paths. Its string is cut at every comma, and the text between
    // commas goes to AttributePath::parse unchanged, so "name,age" gives two paths. A non-string
    // attribute, such as a position 1, stays one path.
    if (several_paths && attribute->is_string()) {
      const std::string_view text = attribute->as_string();
      std::size_t start = 0;
      while (true) {
        const std::size_t comma = text.find(',', start);
        specs.push_back(Value::string(std::string(text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start))));
        if (comma == std::string_view::npos) {
          break;
        }
        start = comma + 1;
      }
    } else {
      specs.push_back(*attribute);
    }
    for (const Value& spec : specs) {
      // The first spec that fails to parse fails the whole Keying, so no filter runs with part of
      // its paths.
      VT_ASSIGN_OR_RETURN(auto path, builtin::AttributePath::parse(name, spec));
      keying.paths_.push_back(std::move(path));
    }
    return keying;
  }

  // The key of one item; several paths make a sequence of keys, compared in order.
  std::expected<Value, Error> key(const Value& item) const {
    // With no paths the item itself is the key, folded unless case_sensitive was set.
    if (paths_.empty()) {
      return fold_ ? builtin::folded(item) : item;
    }
    std::vector<Value> parts;
    for (const builtin::AttributePath& path : paths_) {
      // A failed lookup on any path is returned as the error for this item. Folding is applied to
      // each looked-up part separately.
      VT_ASSIGN_OR_RETURN(Value value, path.lookup(item));
      parts.push_back(fold_ ? builtin::folded(value) : std::move(value));
    }
    // One path gives the bare value, so it compares as itself rather than as a one-item sequence.
    // For example, "name,age" on {name:"Bo", age:3} with folding gives ["bo", 3].
    return parts.size() == 1 ? std::move(parts.front()) : Value::sequence(std::move(parts));
  }

  // keys[i] always belongs to items.at(i), and the callers rely on this when they map sorted or
  // chosen keys back to items. The first item whose key fails aborts the call.
  std::expected<std::vector<Value>, Error> keys(const Iteration& items) const {
    std::vector<Value> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      VT_ASSIGN_OR_RETURN(Value key, this->key(items.at(i)));
      keys.push_back(std::move(key));
    }
    return keys;
  }

 private:
  // make always sets this from case_sensitive, so the initializer only matters for a default-built
  // Keying.
  bool fold_ = true;
  // Empty means each item is its own key.
  std::vector<builtin::AttributePath> paths_;
};

std::expected<Value, Error> extreme(std::string_view name, const Value& input, const Args& args,
                                    bool want_max) {
  // No argument is required, and both can be given by keyword or position. Keys are computed
  // before the empty check, so a bad argument or path still fails on an empty input, which
  // otherwise gives the undefined Value().
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 2>{"case_sensitive", "attribute"}, 0));
  VT_ASSIGN_OR_RETURN(const Keying keying, Keying::make(name, bound[0], bound[1], false));
  VT_ASSIGN_OR_RETURN(const Iteration items, iterate(name, input));
  VT_ASSIGN_OR_RETURN(const std::vector<Value> keys, keying.keys(items));
  if (items.size() == 0) {
    return Value();
  }
  // The first of equal extremes wins.
  std::size_t best = 0;
  // The comparison is strict, so a later equal key never replaces `best`. For max over keys
  // [3,5,5], best stops at 1. Because sort_order puts NaN last, max picks a NaN key if there is
  // one, while min skips it unless every key is NaN.
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::weak_ordering o = builtin::sort_order(keys[i], keys[best]);
    if (want_max ? o > 0 : o < 0) {
      best = i;
    }
  }
  // The item is returned, not its key, so the result keeps its original case even when keys were
  // folded.
  return items.at(best);
}

}  // namespace

std::expected<Value, Error> sort_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(
      const auto bound,
      args.bind(std::array<std::string_view, 3>{"reverse", "case_sensitive", "attribute"}, 0));
  // The arguments are bound in the order reverse, case_sensitive, attribute. Only sort accepts
  // comma-separated attribute paths.
  VT_ASSIGN_OR_RETURN(const bool reverse, builtin::bool_argument("sort", bound[0], false));
  VT_ASSIGN_OR_RETURN(const Keying keying, Keying::make("sort", bound[1], bound[2], true));
  VT_ASSIGN_OR_RETURN(const Iteration items, iterate("sort", input));
  VT_ASSIGN_OR_RETURN(const std::vector<Value> keys, keying.keys(items));
  std::vector<Value> sorted;
  sorted.reserve(items.size());
  // stable_order gives positions in key order, and equal keys keep their input order even when
  // reversed. So sorting [b1,a,b2] by letter descending gives b1, b2, a.
  for (const std::size_t position : builtin::stable_order(keys, reverse)) {
    sorted.push_back(items.at(position));
  }
  return Value::sequence(std::move(sorted));
}

std::expected<Value, Error> min_filter(State&, const Value& input, const Args& args) {
  return extreme("min", input, args, false);
}

std::expected<Value, Error> max_filter(State&, const Value& input, const Args& args) {
  return extreme("max", input, args, true);
}

std::expected<Value, Error> unique_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 2>{"case_sensitive", "attribute"}, 0));
  VT_ASSIGN_OR_RETURN(const Keying keying, Keying::make("unique", bound[0], bound[1], false));
  // A none input is treated as empty. The output keeps input order, with the first item of each
  // key.
  VT_ASSIGN_OR_RETURN(const Iteration items, iterate("unique", builtin::none_as_empty(input)));
  VT_ASSIGN_OR_RETURN(const std::vector<Value> keys, keying.keys(items));
  // Keys kept so far, in an open-addressing table of their positions twice the size of the
  // input, so that each item is compared only with keys of the same hash.
  constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  // capacity becomes the smallest power of two at least twice the item count, e.g. 5 items give 16
  // (and 0 items give 1). The table is therefore at most half full, so every probe reaches an
  // empty slot and the loop ends.
  std::size_t capacity = 1;
  while (capacity < 2 * items.size()) {
    capacity *= 2;
  }
  std::vector<std::size_t> slots(capacity, kEmpty);
  // Hashes are stored per position, so a probe compares cheap hashes before calling equals.
  std::vector<std::uint64_t> hashes(items.size());
  std::vector<Value> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    hashes[i] = hash_value(keys[i]);
    // Masking by capacity-1 works as a modulo only because capacity is a power of two.
    std::size_t slot = hashes[i] & (capacity - 1);
    bool repeated = false;
    // Linear probing goes on until an empty slot or a matching key. When no match is found the
    // loop stops on that empty slot, which is where this item is stored. This needs equal keys to
    // have equal hash_value results.
    while (slots[slot] != kEmpty && !repeated) {
      const std::size_t other = slots[slot];
      repeated = hashes[other] == hashes[i] && equals(keys[other], keys[i]);
      slot = (slot + 1) & (capacity - 1);
    }
    if (!repeated) {
      // Only first occurrences are stored, so a later duplicate finds them on the same probe path
      // and is dropped.
      slots[slot] = i;
      kept.push_back(items.at(i));
    }
  }
  return Value::sequence(std::move(kept));
}

// A group is the pair (grouper, list), readable by those names too.
constexpr std::string_view kGroupFieldNames[] = {"grouper", "list"};
// Names the two fields in tuple order, so group.grouper is group[0] and group.list is group[1].
constexpr std::span<const std::string_view> kGroupFields(kGroupFieldNames);

std::expected<Value, Error> groupby_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(
      const auto bound,
      args.bind(std::array<std::string_view, 3>{"attribute", "default", "case_sensitive"}, 1));
  const auto [attribute, fallback, case_sensitive] = bound;
  VT_ASSIGN_OR_RETURN(const bool sensitive,
                      builtin::bool_argument("groupby", case_sensitive, false));
  VT_ASSIGN_OR_RETURN(const builtin::AttributePath path,
                      builtin::AttributePath::parse("groupby", *attribute));
  VT_ASSIGN_OR_RETURN(const Iteration items, iterate("groupby", input));
  // Each group shows the key as its first item has it, case and all.
  std::vector<Value> groupers;
  std::vector<Value> keys;
  for (std::size_t i = 0; i < items.size(); ++i) {
    VT_ASSIGN_OR_RETURN(Value grouper, path.lookup(items.at(i)));
    // Only an undefined lookup result takes the default. A none value is kept and forms its own
    // group.
    if (grouper.is_undefined() && fallback != nullptr) {
      grouper = *fallback;
    }
    // The folded key decides grouping, while the unfolded grouper is what gets shown.
    keys.push_back(sensitive ? grouper : builtin::folded(grouper));
    groupers.push_back(std::move(grouper));
  }
  // Groups come out in ascending key order. Within a group, members keep their input order because
  // the order is stable.
  const std::vector<std::size_t> order = builtin::stable_order(keys, false);
  std::vector<Value> groups;
  // Runs of equal keys in the sorted positions form the groups. For example, items keyed "b", "a",
  // "B" with folding give a group "a" of one item, then a group "b" holding the "b" and "B" items
  // in that order.
  for (std::size_t start = 0; start < order.size();) {
    std::size_t end = start + 1;
    while (end < order.size() && equals(keys[order[end]], keys[order[start]])) {
      ++end;
    }
    std::vector<Value> members;
    members.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
      members.push_back(items.at(order[i]));
    }
    std::vector<Value> group;
    // order[start] is the earliest input item of its run, so the "b" group above shows "b", not
    // "B".
    group.push_back(groupers[order[start]]);
    group.push_back(Value::sequence(std::move(members)));
    groups.push_back(Value::named_tuple(std::move(group), kGroupFields));
    start = end;
  }
  return Value::sequence(std::move(groups));
}

}  // namespace vt::jinja
