// The values of the Jinja engine. A Value is a small tagged union; texts and containers that come
// from the render's context are borrowed views of its json::Value tree, and only values that a
// template makes are owned, by reference counting (not thread-safe: a render runs on one thread).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jinja/error.h"
#include "json/value.h"
#include "util/position_index.h"

namespace vt::jinja {

// Integers are exact to 128 bits; arithmetic beyond that is an error, never a wrapped value.
using Int = __int128;

class Value;

// Base of every owned, reference-counted payload.
class Object {
 public:
  Object() : refs_(0) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // `value.name` (and `value["name"]`) of an engine object; undefined when it has none.
  virtual Value attribute(std::string_view name) const;

 private:
  friend class Value;
  // While held: the number of values holding it. Once its last holder lets go while another
  // payload is being freed: the next payload waiting to be freed, so that freeing never allocates.
  union {
    std::size_t refs_;
    Object* next_pending_;
  };
};

class Mapping;
class Namespace;
class Callable;

class Value {
 public:
  enum class Kind : std::uint8_t {
    Undefined,
    None,
    Bool,
    Int,
    Float,
    String,
    Sequence,
    Mapping,
    Namespace,
    Macro,
    Loop,
    Callable,
  };

  // The undefined value.
  Value() : words_{0, 0} {}
  static Value none() { return Value(Kind::None); }
  static Value boolean(bool b) {
    Value v(Kind::Bool);
    v.bool_ = b;
    return v;
  }
  static Value integer(Int i) {
    Value v(Kind::Int);
    v.words_ = {static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(i >> 64)};
    return v;
  }
  static Value floating(double d) {
    Value v(Kind::Float);
    v.float_ = d;
    return v;
  }
  // An owned text.
  static Value string(std::string text, bool safe = false);
  static Value safe_string(std::string text) { return string(std::move(text), true); }
  // A text that outlives the value: context texts, template literals, static texts.
  static Value borrowed_string(std::string_view text, bool safe = false) {
    Value v(Kind::String);
    v.rep_ = Rep::Borrowed;
    v.safe_ = safe;
    v.view_ = {text.data(), text.size()};
    return v;
  }
  static Value sequence(std::vector<Value> items);
  // `left + right` of two sequences. A sequence the template made is a view of the first items
  // of its payload; when `left` views all of them, `right` is appended to the payload in place
  // (the other views keep their length), so that building a list an item at a time
  // (`ns.items = ns.items + [item]`) costs linear time, not quadratic.
  static Value concatenate(const Value& left, const Value& right);
  // A sequence whose items can also be read as attributes, by `field_names` (which must outlive
  // the value): `groupby` makes its groups so, as (grouper, list).
  static Value named_tuple(std::vector<Value> items, std::span<const std::string_view> field_names);
  static Value mapping(Mapping entries);
  // A view of a context value; texts and containers are borrowed, never copied.
  static Value from_json(const json::Value& value);
  // Engine objects: `object` must derive from the class the kind names (Namespace, Callable, or
  // the engine's macro and loop objects).
  static Value object(Kind kind, Object* object);

  Value(const Value& other) : Value(other.kind_) { copy_from(other); }
  Value(Value&& other) noexcept : Value(other.kind_) { take_from(other); }
  Value& operator=(const Value& other) {
    if (this != &other) {
      Value copy(other);
      swap(copy);
    }
    return *this;
  }
  [[gnu::always_inline]] Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      // Take the other's payload before releasing ours, which may be what holds the other.
      const Kind kind = other.kind_;
      const Rep rep = other.rep_;
      const bool safe = other.safe_;
      const auto words = other.words_;
      other.kind_ = Kind::Undefined;
      other.rep_ = Rep::Inline;
      release();
      kind_ = kind;
      rep_ = rep;
      safe_ = safe;
      words_ = words;
    }
    return *this;
  }
  ~Value() { release(); }

  Kind kind() const { return kind_; }
  bool is_undefined() const { return kind_ == Kind::Undefined; }
  bool is_none() const { return kind_ == Kind::None; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_int() const { return kind_ == Kind::Int; }
  bool is_float() const { return kind_ == Kind::Float; }
  bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::Float; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_sequence() const { return kind_ == Kind::Sequence; }
  bool is_mapping() const { return kind_ == Kind::Mapping; }
  // A text marked as already escaped.
  bool is_safe() const { return kind_ == Kind::String && safe_; }

  // Accessors of the held kind; asking for another kind is a broken invariant (InternalFailure).
  bool as_bool() const;
  Int as_int() const;
  double as_float() const;
  // Ints and floats as a double.
  double to_double() const;
  std::string_view as_string() const;

  // Sequences, from the context or made by the template.
  std::size_t sequence_size() const;
  Value sequence_at(std::size_t index) const;

  // Mappings, in their key order.
  std::size_t mapping_size() const;
  Value mapping_key_at(std::size_t index) const;
  Value mapping_value_at(std::size_t index) const;
  // The value under `key`, or undefined.
  Value mapping_get(const Value& key) const;
  Value mapping_get(std::string_view key) const;

  // The payload of an engine object (Namespace, Macro, Loop, Callable); nullptr otherwise.
  Object* object_payload() const;
  Namespace* as_namespace() const;
  Callable* as_callable() const;

  // The payload of an owned value (a template's text, container or engine object); nullptr
  // for inline and borrowed values.
  const Object* owned_payload() const { return rep_ == Rep::Owned ? object_ : nullptr; }

  // What makes a container or object the one it is: the payload it holds or the context value
  // it views; nullptr for other values (`sameas`).
  const void* identity() const;

  // The context value this one views, when it is a borrowed container; nullptr otherwise.
  const json::Array* json_array() const { return rep_ == Rep::Json ? json_array_ : nullptr; }
  const json::Object* json_object() const {
    return rep_ == Rep::Json && kind_ == Kind::Mapping ? json_object_ : nullptr;
  }

  void swap(Value& other) noexcept;

 private:
  enum class Rep : std::uint8_t { Inline, Borrowed, Owned, Json };

  explicit Value(Kind kind) : kind_(kind), words_{0, 0} {}
  // Takes the first reference to a payload just made. The value is marked owned only here, after
  // the allocation succeeded, so a failed allocation leaves nothing to release.
  static Value adopt(Kind kind, Object* object, bool safe = false);

  void copy_from(const Value& other) {
    rep_ = other.rep_;
    safe_ = other.safe_;
    words_ = other.words_;
    if (rep_ == Rep::Owned) {
      ++object_->refs_;
    }
  }
  void take_from(Value& other) noexcept {
    rep_ = other.rep_;
    safe_ = other.safe_;
    words_ = other.words_;
    other.kind_ = Kind::Undefined;
    other.rep_ = Rep::Inline;
  }
  void release() noexcept {
    if (rep_ == Rep::Owned && --object_->refs_ == 0) {
      destroy(object_);
    }
  }
  // Deletes one payload whose last reference went away; nested payloads are freed by a loop, not
  // by recursion, however deep they nest.
  static void destroy(Object* object) noexcept;

  Kind kind_ = Kind::Undefined;
  Rep rep_ = Rep::Inline;
  bool safe_ = false;
  union {
    bool bool_;
    // The integer in two halves: the value stays 8-byte aligned, and copying it never reads
    // wider than the members were written.
    struct {
      std::uint64_t low;
      std::uint64_t high;
    } words_;
    double float_;
    struct {
      const char* data;
      std::size_t size;
    } view_;
    const json::Array* json_array_;
    const json::Object* json_object_;
    Object* object_;
    // An owned sequence: its payload, and how many of the payload's items it holds.
    struct {
      Object* payload;
      std::size_t length;
    } owned_sequence_;
  };
};

// Insertion-ordered mapping made by a template (dictionary literals, `dict()`, filters). Keys are
// texts, numbers, booleans, none or sequences of keys; setting an existing key keeps its
// position. Small mappings are searched linearly; past a handful of keys a hash index of entry
// positions sits beside the entries, as in json::Object.
class Mapping {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Value& key_at(std::size_t index) const { return entries_[index].first; }
  const Value& value_at(std::size_t index) const { return entries_[index].second; }

  const Value* find(const Value& key) const;
  const Value* find(std::string_view key) const;
  // Fails with "not a key type" for a key that cannot be one.
  std::expected<void, Error> insert_or_assign(Value key, Value value);
  void reserve(std::size_t count) { entries_.reserve(count); }

 private:
  // Where `key` (whose hash is `hash`) sits, or -1.
  std::ptrdiff_t position_of(const Value& key, std::uint64_t hash) const;
  std::ptrdiff_t position_of(std::string_view key) const;
  void rebuild_index();

  std::vector<std::pair<Value, Value>> entries_;
  // Entry positions by key hash; empty while the mapping is small.
  PositionIndex index_;
};

// The object `namespace(...)` makes: attributes assignable with `{% set ns.name = ... %}`.
class Namespace : public Object {
 public:
  explicit Namespace(Mapping attributes) : attributes_(std::move(attributes)) {}
  Value get(std::string_view name) const {
    const Value* found = attributes_.find(name);
    return found ? *found : Value();
  }
  Value attribute(std::string_view name) const override { return get(name); }
  void set(std::string_view name, Value value) {
    (void)attributes_.insert_or_assign(Value::string(std::string(name)), std::move(value));
  }
  const Mapping& attributes() const { return attributes_; }
  // Drops every attribute; the engine calls it when a render ends, which breaks reference cycles
  // that assignments may have built.
  void clear() { attributes_ = Mapping(); }

 private:
  Mapping attributes_;
};

class Args;
class State;

// A value that can be called: bound helpers such as `loop.cycle`, or library objects.
class Callable : public Object {
 public:
  virtual std::string_view name() const = 0;
  virtual std::expected<Value, Error> call(State& state, const Args& args) = 0;
};

// The name of a kind, for error texts: "undefined", "none", "bool", "number", "string",
// "sequence", "map", "namespace", "macro", "loop", "function".
std::string_view kind_name(Value::Kind kind);

// Truth: undefined, none, false, zero, the empty text and empty containers are false.
bool is_true(const Value& value);

// Containers nested deeper than this print as "...", compare as unequal and have no JSON form;
// only a template that builds such values on purpose gets there, and the bound keeps the
// recursive walks off the end of the stack.
inline constexpr int kMaxWalkDepth = 200;

// The printing rule: texts unchanged, none as "none", booleans "true"/"false", integers in decimal,
// floats as the shortest text that reads back with ".0" when it holds no "." ("NaN", "inf",
// "-inf"); undefined prints nothing. Containers print in the Jinja literal style
// (["a", 1], {"k": none}).
void append_printed(std::string& out, const Value& value);
std::string to_text(const Value& value);
// A text as it prints inside a container: double-quoted, with `"`, `\`, and line breaks and
// tabs escaped.
void append_quoted(std::string& out, std::string_view text);
// Integers and floats alone, as printed.
void append_int(std::string& out, Int value);
void append_float(std::string& out, double value);

// Equality as `==` has it: numbers by value across integers, floats and booleans; texts by their
// bytes; containers element by element.
bool equals(const Value& a, const Value& b);
// Order as `<` has it; unordered for values of kinds that do not compare (and NaN).
std::partial_ordering compare(const Value& a, const Value& b);
// A hash that agrees with `equals` (numbers by value across kinds, mappings in any order), keyed
// per process like json::key_hash, so that a template's keys cannot be chosen to collide.
std::uint64_t hash_value(const Value& value);
// Whether `value` can be a mapping key: none, booleans, numbers, texts, and sequences of those.
bool is_key_type(const Value& value);

// Number of items of a sequence or mapping, or characters of a text; nothing for other kinds.
std::expected<std::size_t, Error> length_of(const Value& value);

// The items that iterating over a value yields: a sequence's items, a mapping's keys in order, a
// text's characters; undefined yields nothing. Other kinds fail with "invalid operation".
class Iteration {
 public:
  static std::expected<Iteration, Error> of(const Value& value);

  std::size_t size() const { return size_; }
  Value at(std::size_t index) const;

 private:
  enum class Mode : std::uint8_t { Empty, Sequence, MappingKeys, Items };
  Iteration(Mode mode, Value source, std::size_t size)
      : mode_(mode), source_(std::move(source)), size_(size) {}

  Mode mode_;
  Value source_;
  std::size_t size_;
  std::vector<Value> items_;
};

// `value.name`: a mapping's key, an engine object's attribute (a namespace's, a loop's field, a
// macro's name), a named tuple's item; undefined when absent. Fails with "undefined value" on
// undefined.
std::expected<Value, Error> get_attribute(const Value& value, std::string_view name);
// `value[key]`: mapping keys, sequence and text positions (negative counts from the end; a text
// yields characters), and a text key of anything with attributes reads that attribute; undefined
// when absent. Fails with "undefined value" on undefined.
std::expected<Value, Error> get_item(const Value& value, const Value& key);

// Writes `value` as compact JSON (keys in order, none and undefined as null, non-finite floats
// as null), or with one blank after each separating "," and ":" (the same text that
// json::add_spaces_to_json_encoding makes of the compact one). Fails with "invalid operation" for
// a value that has no JSON form.
enum class JsonSpacing : std::uint8_t { Compact, Spaced };
std::expected<void, Error> append_json(std::string& out, const Value& value,
                                       JsonSpacing spacing = JsonSpacing::Compact);

}  // namespace vt::jinja
