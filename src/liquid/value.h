// Values while a template renders. Context values are borrowed from the JSON value the globals
// were made from; texts and lists that filters build are owned and shared by reference count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace vt::liquid {

// The state of a running for or tablerow loop, read through `forloop` and `tablerowloop`.
struct LoopState;

// How many items a sequence holds. The full range of 64-bit integers holds 2^64 of them, one more
// than 64 bits count, so counts and positions in sequences are wider.
using Count = unsigned __int128;

class Value {
 public:
  // Empty and Blank are the literals `empty` and `blank`, which only comparisons look at.
  enum class Kind : std::uint8_t {
    Nil,
    Bool,
    Int,
    Float,
    String,
    Array,
    Object,
    Range,
    Empty,
    Blank,
    Loop
  };

  Value() : int_(0) {}

  static Value boolean(bool b) {
    Value v(Kind::Bool);
    v.bool_ = b;
    return v;
  }
  static Value integer(std::int64_t i) {
    Value v(Kind::Int);
    v.int_ = i;
    return v;
  }
  static Value number(double d) {
    Value v(Kind::Float);
    v.float_ = d;
    return v;
  }
  // Text that outlives the render (the template source or the context).
  static Value view(std::string_view text) {
    Value v(Kind::String);
    v.text_ = {text.data(), text.size()};
    return v;
  }
  static Value text(std::string text);
  static Value list(std::vector<Value> items);
  static Value range(std::int64_t first, std::int64_t last) {
    Value v(Kind::Range);
    v.range_ = {first, last};
    return v;
  }
  static Value literal_empty() { return Value(Kind::Empty); }
  static Value literal_blank() { return Value(Kind::Blank); }
  // Shares the state, so that a loop assigned to a variable outlives its block.
  static Value loop(std::shared_ptr<const LoopState> state) {
    Value v(Kind::Loop);
    v.loop_ = state.get();
    v.owner_ = std::move(state);
    return v;
  }
  // Integers above INT64_MAX must have been refused before (make_globals does).
  static Value borrow(const json::Value& value);

  Kind kind() const { return kind_; }
  bool is_nil() const { return kind_ == Kind::Nil; }
  bool is_number() const { return kind_ == Kind::Int || kind_ == Kind::Float; }
  // Array and Range: what loops and list filters walk.
  bool is_sequence() const { return kind_ == Kind::Array || kind_ == Kind::Range; }
  // Only nil and false are false.
  bool truthy() const { return !(kind_ == Kind::Nil || (kind_ == Kind::Bool && !bool_)); }

  bool as_bool() const { return bool_; }
  std::int64_t as_int() const { return int_; }
  double as_float() const { return float_; }
  std::string_view as_text() const { return {text_.data, text_.size}; }
  const json::Object& as_object() const { return json_->as_object(); }
  // The JSON value a borrowed object or array stands for; null for every other value.
  const json::Value* borrowed_json() const {
    return (kind_ == Kind::Object || (kind_ == Kind::Array && !owned_list_)) ? json_ : nullptr;
  }
  const LoopState& as_loop() const { return *loop_; }
  std::int64_t range_first() const { return range_.first; }
  std::int64_t range_last() const { return range_.last; }

  // Sequences only. A range's length is computed from its ends: nothing walks it to count.
  Count length() const;
  Value at(Count index) const;
  // Objects only: the entry at `index` as the pair [key, value], which is what loops walk and
  // `first` gives.
  Value entry(std::size_t index) const;

 private:
  explicit Value(Kind kind) : kind_(kind), int_(0) {}

  Kind kind_ = Kind::Nil;
  // Arrays are either a borrowed JSON array or an owned list.
  bool owned_list_ = false;
  union {
    bool bool_;
    std::int64_t int_;
    double float_;
    struct {
      const char* data;
      std::size_t size;
    } text_;
    // Borrowed objects and arrays: the whole JSON value, so that printing needs no copy.
    const json::Value* json_;
    const std::vector<Value>* list_;
    const LoopState* loop_;
    struct {
      std::int64_t first;
      std::int64_t last;
    } range_;
  };
  std::shared_ptr<const void> owner_;
};

// The printed form: nil and the literals as nothing, booleans as true/false, integers in decimal,
// floats in their shortest form, sequences as their items' forms one after the other, objects
// as compact JSON.
void append_output(const Value& value, std::string& out);
std::string to_output(const Value& value);

// Equality: numbers by value across kinds, texts byte for byte, sequences item by item, objects
// as JSON; `empty` equals empty texts, lists and objects; `blank` also nil, false and texts of
// white space only.
bool equal(const Value& a, const Value& b);
// Ordering of two numbers or two texts; nullopt for any other pair.
std::optional<int> order(const Value& a, const Value& b);
// Substring of a text, item of a sequence, key of an object.
bool contains(const Value& haystack, const Value& needle);

// The lower-case name of a kind for messages: "nil", "string", "array", ...
std::string_view kind_name(Value::Kind kind);

}  // namespace vt::liquid
