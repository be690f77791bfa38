// The JSON value: null, boolean, signed and unsigned 64-bit integers, doubles, UTF-8 strings,
// arrays and insertion-ordered objects.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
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

  std::size_t size() const;
  bool empty() const;

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Returns the stored value.
  Value& insert_or_assign(std::string key, Value value);
  void reserve(std::size_t count);

  // Iterates entries in insertion order. Keys must not be changed through the iterators.
  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;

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

  Value() : null_(nullptr) {}
  Value(std::nullptr_t) : null_(nullptr) {}
  Value(bool b) : kind_(Kind::Bool), bool_(b) {}
  Value(std::int64_t i) : kind_(Kind::Int), int_(i) {}
  Value(std::uint64_t u) : kind_(Kind::UInt), uint_(u) {}
  // Other integer types: signed ones become Int, unsigned ones UInt.
  template <std::signed_integral T>
  requires(!std::same_as<T, std::int64_t>) Value(T i)
      : kind_(Kind::Int), int_(static_cast<std::int64_t>(i)) {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, std::uint64_t> && !std::same_as<T, bool>) Value(T u)
      : kind_(Kind::UInt), uint_(static_cast<std::uint64_t>(u)) {}
  Value(double d) : kind_(Kind::Double), double_(d) {}
  Value(std::string s) : kind_(Kind::String), string_(std::move(s)) {}
  Value(std::string_view s) : kind_(Kind::String), string_(s) {}
  Value(const char* s) : kind_(Kind::String), string_(s) {}
  Value(Array a) : kind_(Kind::Array), array_(std::move(a)) {}
  Value(Object o) : kind_(Kind::Object), object_(std::move(o)) {}

  Value(const Value& other);
  Value(Value&& other) noexcept : kind_(other.kind_) { construct_from(std::move(other)); }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() { destroy(); }

  Kind kind() const { return kind_; }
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
  bool as_bool() const {
    if (kind_ != Kind::Bool) {
      wrong_kind("a boolean");
    }
    return bool_;
  }
  std::int64_t as_int() const {
    if (kind_ != Kind::Int) {
      wrong_kind("a signed integer");
    }
    return int_;
  }
  std::uint64_t as_uint() const {
    if (kind_ != Kind::UInt) {
      wrong_kind("an unsigned integer");
    }
    return uint_;
  }
  double as_double() const {
    if (kind_ != Kind::Double) {
      wrong_kind("a double");
    }
    return double_;
  }
  const std::string& as_string() const {
    if (kind_ != Kind::String) {
      wrong_kind("a string");
    }
    return string_;
  }
  std::string& as_string() {
    if (kind_ != Kind::String) {
      wrong_kind("a string");
    }
    return string_;
  }
  const Array& as_array() const {
    if (kind_ != Kind::Array) {
      wrong_kind("an array");
    }
    return array_;
  }
  Array& as_array() {
    if (kind_ != Kind::Array) {
      wrong_kind("an array");
    }
    return array_;
  }
  const Object& as_object() const {
    if (kind_ != Kind::Object) {
      wrong_kind("an object");
    }
    return object_;
  }
  Object& as_object() {
    if (kind_ != Kind::Object) {
      wrong_kind("an object");
    }
    return object_;
  }

  // Any number as a double (integers rounded to the nearest double).
  double to_double() const;

  // Integers compare by mathematical value across Int and UInt; otherwise kinds must match.
  // Doubles compare as doubles (NaN unequal to itself), never equal to integers.
  bool operator==(const Value& other) const;

 private:
  [[noreturn]] static void wrong_kind(const char* wanted);

  // Moves the member of `other`'s kind, which `kind_` already names, into the unset storage.
  void construct_from(Value&& other) noexcept {
    switch (kind_) {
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
      case Kind::String:
        new (&string_) std::string(std::move(other.string_));
        return;
      case Kind::Array:
        new (&array_) Array(std::move(other.array_));
        return;
      case Kind::Object:
        new (&object_) Object(std::move(other.object_));
        return;
    }
  }

  void destroy() noexcept {
    switch (kind_) {
      case Kind::String:
        string_.~basic_string();
        return;
      case Kind::Array:
        array_.~Array();
        return;
      case Kind::Object:
        object_.~Object();
        return;
      default:
        return;
    }
  }

  // A tagged union rather than std::variant: moves and destruction of the scalar kinds, by far
  // the most common, stay inline and branch-light.
  Kind kind_ = Kind::Null;
  union {
    std::nullptr_t null_;
    bool bool_;
    std::int64_t int_;
    std::uint64_t uint_;
    double double_;
    std::string string_;
    Array array_;
    Object object_;
  };
};

// Defined here rather than in Object's body: the entries' vector needs Value complete.
inline std::size_t Object::size() const { return entries_.size(); }
inline bool Object::empty() const { return entries_.empty(); }
inline void Object::reserve(std::size_t count) { entries_.reserve(count); }
inline Object::iterator Object::begin() { return entries_.begin(); }
inline Object::iterator Object::end() { return entries_.end(); }
inline Object::const_iterator Object::begin() const { return entries_.begin(); }
inline Object::const_iterator Object::end() const { return entries_.end(); }

}  // namespace vt::json
