/*
 * Object keeps its entries in a vector in insertion order. While it holds at most
 * kLinearSearchLimit entries, position_of scans that vector. Past that limit, a per-process keyed
 * hash index of entry positions is built, and insert_or_assign keeps it in step, rebuilding it
 * when too_small_for reports it full. The vector constructor checks that keys are unique and, only
 * on a repeat, merges the entries one insertion at a time. Value is a tagged union whose copy,
 * move and destruction dispatch on kind_, and its equality compares Int and UInt by numeric value.
 */
#include "json/value.h"

#include "json/key_hash.h"
#include "util/internal_failure.h"
#include "util/position_index.h"

namespace vt::json {

namespace {

// Objects up to this size are searched linearly; larger ones get the hash index.
constexpr std::size_t kLinearSearchLimit = 8;

// Equality with the cheap tests first: distinct keys mostly differ in length or first byte.
bool same_key(const std::string& a, const std::string& b) {
  // The empty test guards a[0]; the sizes already match, so b[0] is valid too.
  return a.size() == b.size() && (a.empty() || a[0] == b[0]) && a == b;
}

// Keyed per process: keys come from models and callers, who must not be able to make them collide.
std::size_t hash_key(std::string_view key) {
  return key_hash(key);
}

}  // namespace

struct Object::Index : PositionIndex {};

Object::Object() = default;
// The index is deep-copied; its stored positions still hold because the entries are copied in the
// same order.
Object::Object(const Object& other)
    : entries_(other.entries_),
      index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object& other) {
  if (this != &other) {
    entries_ = other.entries_;
    index_ = other.index_ ? std::make_unique<Index>(*other.index_) : nullptr;
  }
  return *this;
}
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

// Goes through insert_or_assign, so {{"a",1},{"b",2},{"a",3}} yields a=3 at position 0 and b at
// position 1.
Object::Object(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) {
    insert_or_assign(entry.first, entry.second);
  }
}

// Returns -1 when the key is absent. The index predicate compares the stored key, so two keys with
// the same hash are still told apart.
std::ptrdiff_t Object::position_of(std::string_view key) const {
  if (!index_) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) {
        return static_cast<std::ptrdiff_t>(i);
      }
    }
    return -1;
  }
  return index_->find(hash_key(key),
                      [&](std::size_t position) { return entries_[position].first == key; });
}

bool Object::add_to_index(std::size_t position) {
  const std::string& key = entries_[position].first;
  return index_->add(hash_key(key), position,
                     [&](std::size_t stored) { return entries_[stored].first == key; });
}

// `add_to_index(i)` comes before `&& unique` so that every position is still added after a
// duplicate is found.
bool Object::rebuild_index() {
  if (!index_) {
    index_ = std::make_unique<Index>();
  }
  index_->reset(entries_.size());
  bool unique = true;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    unique = add_to_index(i) && unique;
  }
  return unique;
}

Object::Object(std::vector<Entry> entries) : entries_(std::move(entries)) {
  bool unique = true;
  // Large inputs learn about repeats from the index build; small ones use a pairwise check, at
  // most 28 comparisons for 8 entries, which stops at the first repeat.
  if (entries_.size() > kLinearSearchLimit) {
    unique = rebuild_index();
  } else {
    for (std::size_t i = 1; i < entries_.size() && unique; ++i) {
      for (std::size_t j = 0; j < i && unique; ++j) {
        unique = !same_key(entries_[i].first, entries_[j].first);
      }
    }
  }
  if (!unique) {
    // Rare: merge the repeats one insertion at a time.
    std::vector<Entry> repeated = std::move(entries_);
    entries_.clear();
    index_.reset();
    for (Entry& entry : repeated) {
      insert_or_assign(std::move(entry.first), std::move(entry.second));
    }
  }
}

const Value* Object::find(std::string_view key) const {
  const std::ptrdiff_t position = position_of(key);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].second;
}

Value* Object::find(std::string_view key) {
  const std::ptrdiff_t position = position_of(key);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].second;
}

Value& Object::insert_or_assign(std::string key, Value value) {
  const std::ptrdiff_t position = position_of(key);
  // An existing key is replaced in place; positions do not change, so the index needs no update.
  if (position >= 0) {
    Value& stored = entries_[static_cast<std::size_t>(position)].second;
    stored = std::move(value);
    return stored;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  // The ninth entry triggers the first index build. After that a new key either rebuilds a full
  // table or just adds its own position.
  if (!index_) {
    if (entries_.size() > kLinearSearchLimit) {
      rebuild_index();
    }
  } else if (index_->too_small_for(entries_.size())) {
    rebuild_index();
  } else {
    add_to_index(entries_.size() - 1);
  }
  return entries_.back().second;
}

bool Object::operator==(const Object& other) const {
  // Entries are compared in order, so the same keys in a different order are unequal; the index
  // takes no part.
  return entries_ == other.entries_;
}

Value::Value(const Value& other) : kind_(other.kind_) {
  // The union storage is uninitialised here, so the string, array and object members are built
  // with placement new.
  switch (kind_) {
    case Kind::String:
      new (&string_) std::string(other.string_);
      return;
    case Kind::Array:
      new (&array_) Array(other.array_);
      return;
    case Kind::Object:
      new (&object_) Object(other.object_);
      return;
    case Kind::Null:
      null_ = nullptr;
      return;
    case Kind::Bool:
      bool_ = other.bool_;
      return;
    case Kind::Int:
      int_ = other.int_;
      return;
    case Kind::UInt:
      uint_ = other.uint_;
      return;
    case Kind::Double:
      double_ = other.double_;
      return;
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    // Copied aside first, so a failed copy leaves this value as it was.
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this == &other) {
    return *this;
  }
  // With the same non-scalar kind, the member is move-assigned and keeps its own storage. All
  // other cases destroy the member (a no-op for scalars) and rebuild it from `other`.
  if (kind_ == other.kind_) {
    switch (kind_) {
      case Kind::String:
        string_ = std::move(other.string_);
        return *this;
      case Kind::Array:
        array_ = std::move(other.array_);
        return *this;
      case Kind::Object:
        object_ = std::move(other.object_);
        return *this;
      default:
        break;
    }
  }
  destroy();
  kind_ = other.kind_;
  // `other` keeps a moved-from member of its kind, which its destructor still destroys.
  construct_from(std::move(other));
  return *this;
}

double Value::to_double() const {
  switch (kind_) {
    case Kind::Int:
      return static_cast<double>(int_);
    case Kind::UInt:
      // Values above 2^53 may round: 2^53 + 1 becomes 2^53.
      return static_cast<double>(uint_);
    case Kind::Double:
      return double_;
    default:
      wrong_kind("a number");
  }
}

void Value::wrong_kind(const char* wanted) {
  // The message reads, for example, "JSON value is not a string".
  throw InternalFailure(std::string("JSON value is not ") + wanted);
}

bool Value::operator==(const Value& other) const {
  if (kind_ == Kind::Int && other.kind_ == Kind::UInt) {
    // Int 5 equals UInt 5, while any negative Int is unequal to every UInt.
    return int_ >= 0 && static_cast<std::uint64_t>(int_) == other.uint_;
  }
  if (kind_ == Kind::UInt && other.kind_ == Kind::Int) {
    return other == *this;
  }
  if (kind_ != other.kind_) {
    return false;
  }
  switch (kind_) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return bool_ == other.bool_;
    case Kind::Int:
      return int_ == other.int_;
    case Kind::UInt:
      return uint_ == other.uint_;
    case Kind::Double:
      return double_ == other.double_;
    case Kind::String:
      return string_ == other.string_;
    case Kind::Array:
      return array_ == other.array_;
    case Kind::Object:
      return object_ == other.object_;
  }
  // Reached only if kind_ holds a value outside the enumerators.
  return false;
}

}  // namespace vt::json
