// The JSON value: null, boolean, signed and unsigned 64-bit integers, doubles, UTF-8 strings,
// arrays and insertion-ordered objects.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vt::json {

class Value;
using Array = std::vector<Value>;

// Insertion-ordered object. Inserting an existing key replaces its value in place, so the key keeps
// its first position. Small objects are searched linearly; past a handful of keys a hash index of
// entry positions sits beside the entries, so lookups stay fast on large objects.
class Object {
 public:
  using Entry = std::pair<std::string, Value>;
  using iterator = std::vector<Entry>::iterator;
  using const_iterator = std::vector<Entry>::const_iterator;

  Object();
  Object(std::initializer_list<Entry> entries);
  // Takes the entries in their order; a repeated key keeps its first position and its last value.
  explicit Object(std::vector<Entry> entries);
  Object(const Object&);
  Object(Object&&) noexcept;
  Object& operator=(const Object&);
  Object& operator=(Object&&) noexcept;
  ~Object();

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Returns the stored value.
  Value& insert_or_assign(std::string key, Value value);
  void reserve(std::size_t count) { entries_.reserve(count); }

  // Iterates entries in insertion order. Keys must not be changed through the iterators.
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // Equal when both hold the same keys with equal values in the same order.
  bool operator==(const Object& other) const;

 private:
  std::ptrdiff_t position_of(std::string_view key) const;
  // Both return false when the key at `position` is already indexed.
  bool add_to_index(std::size_t position);
  bool rebuild_index();

  struct Index;

  std::vector<Entry> entries_;
  // Open-addressing table of entry positions; absent while the object is small.
  std::unique_ptr<Index> index_;
};

class Value {
 public:
  // Int is signed 64-bit, UInt unsigned 64-bit.
  enum class Kind { Null, Bool, Int, UInt, Double, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(std::int64_t i) : data_(i) {}
  Value(std::uint64_t u) : data_(u) {}
  // Other integer types: signed ones become Int, unsigned ones UInt.
  template <std::signed_integral T>
  requires(!std::same_as<T, std::int64_t>) Value(T i) : data_(static_cast<std::int64_t>(i)) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, std::uint64_t> && !std::same_as<T, bool>) Value(T u)
      : data_(static_cast<std::uint64_t>(u)) {}
  Value(double d) : data_(d) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_int() const { return kind() == Kind::Int; }
  bool is_uint() const { return kind() == Kind::UInt; }
  bool is_integer() const { return is_int() || is_uint(); }
  bool is_double() const { return kind() == Kind::Double; }
  bool is_number() const { return is_integer() || is_double(); }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors of the held kind; asking for another kind is a broken invariant (InternalFailure).
  bool as_bool() const;
  std::int64_t as_int() const;
  std::uint64_t as_uint() const;
  double as_double() const;
  const std::string& as_string() const;
  std::string& as_string();
  const Array& as_array() const;
  Array& as_array();
  const Object& as_object() const;
  Object& as_object();

  // Any number as a double (integers rounded to the nearest double).
  double to_double() const;

  // Integers compare by mathematical value across Int and UInt; otherwise kinds must match.
  // Doubles compare as doubles (NaN unequal to itself), never equal to integers.
  bool operator==(const Value& other) const;

 private:
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      data_;
};

}  // namespace vt::json
