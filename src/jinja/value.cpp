#include "jinja/value.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "json/number.h"
#include "json/writer.h"
#include "util/internal_failure.h"
#include "util/try.h"
#include "util/utf8.h"

namespace vt::jinja {

namespace {

class StringObject : public Object {
 public:
  explicit StringObject(std::string text) : text(std::move(text)) {}
  std::string text;
};

class SequenceObject : public Object {
 public:
  explicit SequenceObject(std::vector<Value> items, bool extendable = true)
      : items(std::move(items)), extendable(extendable) {}
  std::vector<Value> items;
  // Whether concatenation may append to the items in place.
  bool extendable;
};

class NamedTupleObject : public SequenceObject {
 public:
  NamedTupleObject(std::vector<Value> items, std::span<const std::string_view> field_names)
      : SequenceObject(std::move(items), false), field_names(field_names) {}

  Value attribute(std::string_view name) const override {
    for (std::size_t i = 0; i < field_names.size() && i < items.size(); ++i) {
      if (field_names[i] == name) {
        return items[i];
      }
    }
    return Value();
  }

  std::span<const std::string_view> field_names;
};

class MappingObject : public Object {
 public:
  explicit MappingObject(Mapping map) : map(std::move(map)) {}
  Mapping map;
};

[[noreturn]] void wrong_kind(const char* wanted) {
  throw InternalFailure(std::string("jinja value is not ") + wanted);
}

// Containers nested deeper than this print as "...", compare as unequal and have no JSON form;
// only a template that builds such values on purpose gets there, and the bound keeps the
// recursive walks off the end of the stack.
constexpr int kMaxWalkDepth = 200;

}  // namespace

Value Value::adopt(Kind kind, Object* object, bool safe) {
  Value v(kind);
  v.object_ = object;
  v.object_->refs_ = 1;
  v.safe_ = safe;
  v.rep_ = Rep::Owned;
  return v;
}

Value Value::string(std::string text, bool safe) {
  return adopt(Kind::String, new StringObject(std::move(text)), safe);
}

Value Value::sequence(std::vector<Value> items) {
  const std::size_t length = items.size();
  Value v = adopt(Kind::Sequence, new SequenceObject(std::move(items)));
  v.owned_sequence_.length = length;
  return v;
}

Value Value::named_tuple(std::vector<Value> items, std::span<const std::string_view> field_names) {
  const std::size_t length = items.size();
  Value v = adopt(Kind::Sequence, new NamedTupleObject(std::move(items), field_names));
  v.owned_sequence_.length = length;
  return v;
}

namespace {

// Whether `value` can go into `payload` without making the payload reach itself, which would
// keep it alive for ever. Texts, numbers and context values hold no payload; namespaces are
// cleared when the render ends; other containers are looked through, up to `budget` of them;
// macros and loops (which keep values of their own) and anything past the budget are refused.
bool cannot_reach(const Value& value, const Object* payload, int& budget) {
  switch (value.kind()) {
    case Value::Kind::Sequence:
    case Value::Kind::Mapping: {
      if (value.owned_payload() == nullptr) {
        return true;
      }
      if (value.owned_payload() == payload || --budget < 0) {
        return false;
      }
      if (value.is_sequence()) {
        for (std::size_t i = 0; i < value.sequence_size(); ++i) {
          if (!cannot_reach(value.sequence_at(i), payload, budget)) {
            return false;
          }
        }
        return true;
      }
      for (std::size_t i = 0; i < value.mapping_size(); ++i) {
        if (!cannot_reach(value.mapping_key_at(i), payload, budget) ||
            !cannot_reach(value.mapping_value_at(i), payload, budget)) {
          return false;
        }
      }
      return true;
    }
    case Value::Kind::Macro:
    case Value::Kind::Loop:
    case Value::Kind::Callable:
      return false;
    default:
      return true;
  }
}

}  // namespace

Value Value::concatenate(const Value& left, const Value& right) {
  const std::size_t left_size = left.sequence_size();
  const std::size_t right_size = right.sequence_size();
  if (left.rep_ == Rep::Owned && right_size != 0) {
    auto* payload = static_cast<SequenceObject*>(left.owned_sequence_.payload);
    int budget = 64;
    bool in_place = payload->extendable && payload->items.size() == left_size;
    for (std::size_t i = 0; in_place && i < right_size; ++i) {
      in_place = cannot_reach(right.sequence_at(i), payload, budget);
    }
    if (in_place) {
      for (std::size_t i = 0; i < right_size; ++i) {
        payload->items.push_back(right.sequence_at(i));
      }
      Value joined(left);
      joined.owned_sequence_.length = left_size + right_size;
      return joined;
    }
  }
  std::vector<Value> items;
  items.reserve(left_size + right_size);
  for (std::size_t i = 0; i < left_size; ++i) {
    items.push_back(left.sequence_at(i));
  }
  for (std::size_t i = 0; i < right_size; ++i) {
    items.push_back(right.sequence_at(i));
  }
  return sequence(std::move(items));
}

Value Value::mapping(Mapping entries) {
  return adopt(Kind::Mapping, new MappingObject(std::move(entries)));
}

Value Value::object(Kind kind, Object* object) {
  Value v(kind);
  v.rep_ = Rep::Owned;
  v.object_ = object;
  ++object->refs_;
  return v;
}

Value Value::from_json(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null:
      return none();
    case json::Value::Kind::Bool:
      return boolean(value.as_bool());
    case json::Value::Kind::Int:
      return integer(value.as_int());
    case json::Value::Kind::UInt:
      return integer(value.as_uint());
    case json::Value::Kind::Double:
      return floating(value.as_double());
    case json::Value::Kind::String:
      return borrowed_string(value.as_string());
    case json::Value::Kind::Array: {
      Value v(Kind::Sequence);
      v.rep_ = Rep::Json;
      v.json_array_ = &value.as_array();
      return v;
    }
    case json::Value::Kind::Object: {
      Value v(Kind::Mapping);
      v.rep_ = Rep::Json;
      v.json_object_ = &value.as_object();
      return v;
    }
  }
  throw InternalFailure("jinja: unknown JSON kind");
}

void Value::destroy(Object* object) noexcept {
  // Payloads freed while another is being freed wait in a list linked through their own
  // reference fields instead of nesting the calls.
  thread_local Object* pending = nullptr;
  thread_local bool draining = false;
  if (draining) {
    object->next_pending_ = pending;
    pending = object;
    return;
  }
  draining = true;
  delete object;
  while (pending != nullptr) {
    Object* next = pending;
    pending = next->next_pending_;
    delete next;
  }
  draining = false;
}

void Value::swap(Value& other) noexcept {
  std::swap(kind_, other.kind_);
  std::swap(rep_, other.rep_);
  std::swap(safe_, other.safe_);
  std::swap(words_, other.words_);
}

bool Value::as_bool() const {
  if (kind_ != Kind::Bool) {
    wrong_kind("a boolean");
  }
  return bool_;
}

Int Value::as_int() const {
  if (kind_ != Kind::Int) {
    wrong_kind("an integer");
  }
  return static_cast<Int>((static_cast<unsigned __int128>(words_.high) << 64) | words_.low);
}

double Value::as_float() const {
  if (kind_ != Kind::Float) {
    wrong_kind("a float");
  }
  return float_;
}

double Value::to_double() const {
  if (kind_ == Kind::Int) {
    return static_cast<double>(as_int());
  }
  if (kind_ == Kind::Bool) {
    return bool_ ? 1.0 : 0.0;
  }
  return as_float();
}

std::string_view Value::as_string() const {
  if (kind_ != Kind::String) {
    wrong_kind("a string");
  }
  if (rep_ == Rep::Owned) {
    return static_cast<const StringObject*>(object_)->text;
  }
  return {view_.data, view_.size};
}

std::size_t Value::sequence_size() const {
  if (kind_ != Kind::Sequence) {
    wrong_kind("a sequence");
  }
  if (rep_ == Rep::Json) {
    return json_array_->size();
  }
  return owned_sequence_.length;
}

Value Value::sequence_at(std::size_t index) const {
  if (kind_ != Kind::Sequence) {
    wrong_kind("a sequence");
  }
  if (rep_ == Rep::Json) {
    return from_json((*json_array_)[index]);
  }
  return static_cast<const SequenceObject*>(object_)->items[index];
}

std::size_t Value::mapping_size() const {
  if (kind_ != Kind::Mapping) {
    wrong_kind("a mapping");
  }
  if (rep_ == Rep::Json) {
    return json_object_->size();
  }
  return static_cast<const MappingObject*>(object_)->map.size();
}

Value Value::mapping_key_at(std::size_t index) const {
  if (kind_ != Kind::Mapping) {
    wrong_kind("a mapping");
  }
  if (rep_ == Rep::Json) {
    return borrowed_string((json_object_->begin() + index)->first);
  }
  return static_cast<const MappingObject*>(object_)->map.key_at(index);
}

Value Value::mapping_value_at(std::size_t index) const {
  if (kind_ != Kind::Mapping) {
    wrong_kind("a mapping");
  }
  if (rep_ == Rep::Json) {
    return from_json((json_object_->begin() + index)->second);
  }
  return static_cast<const MappingObject*>(object_)->map.value_at(index);
}

Value Value::mapping_get(const Value& key) const {
  if (kind_ != Kind::Mapping) {
    wrong_kind("a mapping");
  }
  if (rep_ == Rep::Json) {
    return key.is_string() ? mapping_get(key.as_string()) : Value();
  }
  const Value* found = static_cast<const MappingObject*>(object_)->map.find(key);
  return found ? *found : Value();
}

Value Value::mapping_get(std::string_view key) const {
  if (kind_ != Kind::Mapping) {
    wrong_kind("a mapping");
  }
  if (rep_ == Rep::Json) {
    const json::Value* found = json_object_->find(key);
    return found ? from_json(*found) : Value();
  }
  const Value* found = static_cast<const MappingObject*>(object_)->map.find(key);
  return found ? *found : Value();
}

Value Object::attribute(std::string_view) const {
  return Value();
}

const void* Value::identity() const {
  switch (rep_) {
    case Rep::Owned:
      return object_;
    case Rep::Json:
      return kind_ == Kind::Sequence ? static_cast<const void*>(json_array_)
                                     : static_cast<const void*>(json_object_);
    default:
      return nullptr;
  }
}

Object* Value::object_payload() const {
  switch (kind_) {
    case Kind::Namespace:
    case Kind::Macro:
    case Kind::Loop:
    case Kind::Callable:
      return object_;
    default:
      return nullptr;
  }
}

Namespace* Value::as_namespace() const {
  return kind_ == Kind::Namespace ? static_cast<Namespace*>(object_) : nullptr;
}

Callable* Value::as_callable() const {
  return kind_ == Kind::Callable ? static_cast<Callable*>(object_) : nullptr;
}

// ---- Kind names, truth ----

std::string_view kind_name(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Undefined:
      return "undefined";
    case Value::Kind::None:
      return "none";
    case Value::Kind::Bool:
      return "bool";
    case Value::Kind::Int:
    case Value::Kind::Float:
      return "number";
    case Value::Kind::String:
      return "string";
    case Value::Kind::Sequence:
      return "sequence";
    case Value::Kind::Mapping:
      return "map";
    case Value::Kind::Namespace:
      return "namespace";
    case Value::Kind::Macro:
      return "macro";
    case Value::Kind::Loop:
      return "loop";
    case Value::Kind::Callable:
      return "function";
  }
  throw InternalFailure("jinja: unknown value kind");
}

bool is_true(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::None:
      return false;
    case Value::Kind::Bool:
      return value.as_bool();
    case Value::Kind::Int:
      return value.as_int() != 0;
    case Value::Kind::Float:
      return value.as_float() != 0.0;
    case Value::Kind::String:
      return !value.as_string().empty();
    case Value::Kind::Sequence:
      return value.sequence_size() != 0;
    case Value::Kind::Mapping:
      return value.mapping_size() != 0;
    default:
      return true;
  }
}

// ---- Printing ----

void append_int(std::string& out, Int value) {
  char digits[48];
  char* end = digits + sizeof digits;
  char* p = end;
  // Work on the negative side, where the most negative value also fits.
  Int rest = value < 0 ? value : -value;
  do {
    *--p = static_cast<char>('0' - static_cast<int>(rest % 10));
    rest /= 10;
  } while (rest != 0);
  if (value < 0) {
    *--p = '-';
  }
  out.append(p, end);
}

void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // The shortest digits that read back, laid out without an exponent.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') {
      digits += c;
    }
  }
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  if (exponent >= 0) {
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
}

namespace {

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

void append_printed_at(std::string& out, const Value& value, int depth, bool nested);

void append_mapping_body(std::string& out, const Value& value, int depth) {
  out += '{';
  for (std::size_t i = 0; i < value.mapping_size(); ++i) {
    if (i != 0) {
      out += ", ";
    }
    append_printed_at(out, value.mapping_key_at(i), depth + 1, true);
    out += ": ";
    append_printed_at(out, value.mapping_value_at(i), depth + 1, true);
  }
  out += '}';
}

void append_printed_at(std::string& out, const Value& value, int depth, bool nested) {
  if (depth > kMaxWalkDepth) {
    out += "...";
    return;
  }
  switch (value.kind()) {
    case Value::Kind::Undefined:
      if (nested) {
        out += "undefined";
      }
      return;
    case Value::Kind::None:
      out += "none";
      return;
    case Value::Kind::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    case Value::Kind::Int:
      append_int(out, value.as_int());
      return;
    case Value::Kind::Float:
      append_float(out, value.as_float());
      return;
    case Value::Kind::String:
      if (nested) {
        append_quoted(out, value.as_string());
      } else {
        out += value.as_string();
      }
      return;
    case Value::Kind::Sequence:
      out += '[';
      for (std::size_t i = 0; i < value.sequence_size(); ++i) {
        if (i != 0) {
          out += ", ";
        }
        append_printed_at(out, value.sequence_at(i), depth + 1, true);
      }
      out += ']';
      return;
    case Value::Kind::Mapping:
      append_mapping_body(out, value, depth);
      return;
    case Value::Kind::Namespace:
      append_mapping_body(out, Value::mapping(value.as_namespace()->attributes()), depth);
      return;
    case Value::Kind::Macro:
      out += "<macro>";
      return;
    case Value::Kind::Loop:
      out += "<loop>";
      return;
    case Value::Kind::Callable:
      out += "<function ";
      out += value.as_callable()->name();
      out += '>';
      return;
  }
}

}  // namespace

void append_printed(std::string& out, const Value& value) {
  if (value.is_string()) {
    out += value.as_string();
    return;
  }
  append_printed_at(out, value, 0, false);
}

std::string to_text(const Value& value) {
  if (value.is_string()) {
    return std::string(value.as_string());
  }
  std::string out;
  append_printed(out, value);
  return out;
}

// ---- Equality and order ----

namespace {

bool is_numeric(const Value& v) {
  return v.is_int() || v.is_float() || v.is_bool();
}

Int as_wide(const Value& v) {
  return v.is_bool() ? Int(v.as_bool() ? 1 : 0) : v.as_int();
}

std::partial_ordering compare_numbers(const Value& a, const Value& b) {
  if (!a.is_float() && !b.is_float()) {
    const Int x = as_wide(a);
    const Int y = as_wide(b);
    return x < y ? std::partial_ordering::less
                 : (x > y ? std::partial_ordering::greater : std::partial_ordering::equivalent);
  }
  return a.to_double() <=> b.to_double();
}

// Order of kinds for values of kinds that do not compare by content.
int kind_rank(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Undefined:
      return 0;
    case Value::Kind::None:
      return 1;
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::Float:
      return 2;
    case Value::Kind::String:
      return 3;
    case Value::Kind::Sequence:
      return 4;
    case Value::Kind::Mapping:
      return 5;
    default:
      return 6;
  }
}

std::partial_ordering compare_at(const Value& a, const Value& b, int depth);

std::partial_ordering compare_sequences(const Value& a, const Value& b, int depth) {
  const std::size_t n = std::min(a.sequence_size(), b.sequence_size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto order = compare_at(a.sequence_at(i), b.sequence_at(i), depth + 1);
    if (order != std::partial_ordering::equivalent) {
      return order;
    }
  }
  return a.sequence_size() <=> b.sequence_size();
}

std::partial_ordering compare_mappings(const Value& a, const Value& b, int depth) {
  const std::size_t n = std::min(a.mapping_size(), b.mapping_size());
  for (std::size_t i = 0; i < n; ++i) {
    auto order = compare_at(a.mapping_key_at(i), b.mapping_key_at(i), depth + 1);
    if (order == std::partial_ordering::equivalent) {
      order = compare_at(a.mapping_value_at(i), b.mapping_value_at(i), depth + 1);
    }
    if (order != std::partial_ordering::equivalent) {
      return order;
    }
  }
  return a.mapping_size() <=> b.mapping_size();
}

std::partial_ordering compare_at(const Value& a, const Value& b, int depth) {
  if (depth > kMaxWalkDepth) {
    return std::partial_ordering::unordered;
  }
  if (is_numeric(a) && is_numeric(b)) {
    return compare_numbers(a, b);
  }
  if (a.kind() != b.kind()) {
    return kind_rank(a) <=> kind_rank(b);
  }
  switch (a.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::None:
      return std::partial_ordering::equivalent;
    case Value::Kind::String:
      return a.as_string().compare(b.as_string()) <=> 0;
    case Value::Kind::Sequence:
      return compare_sequences(a, b, depth);
    case Value::Kind::Mapping:
      return compare_mappings(a, b, depth);
    default:
      // Engine objects are only equal to themselves.
      return a.object_payload() == b.object_payload() ? std::partial_ordering::equivalent
                                                      : std::partial_ordering::unordered;
  }
}

bool mappings_equal(const Value& a, const Value& b, int depth);

bool equals_at(const Value& a, const Value& b, int depth) {
  if (a.is_mapping() && b.is_mapping()) {
    return mappings_equal(a, b, depth);
  }
  if (a.is_sequence() && b.is_sequence()) {
    if (a.sequence_size() != b.sequence_size() || depth > kMaxWalkDepth) {
      return false;
    }
    for (std::size_t i = 0; i < a.sequence_size(); ++i) {
      if (!equals_at(a.sequence_at(i), b.sequence_at(i), depth + 1)) {
        return false;
      }
    }
    return true;
  }
  return compare_at(a, b, depth) == std::partial_ordering::equivalent;
}

// Mappings are equal when they hold the same keys with equal values, in any order.
bool mappings_equal(const Value& a, const Value& b, int depth) {
  if (a.mapping_size() != b.mapping_size() || depth > kMaxWalkDepth) {
    return false;
  }
  for (std::size_t i = 0; i < a.mapping_size(); ++i) {
    const Value other = b.mapping_get(a.mapping_key_at(i));
    if (other.is_undefined() || !equals_at(a.mapping_value_at(i), other, depth + 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool equals(const Value& a, const Value& b) {
  // The common cases first: comparing texts, and integers.
  if (a.is_string() && b.is_string()) {
    return a.as_string() == b.as_string();
  }
  if (a.is_int() && b.is_int()) {
    return a.as_int() == b.as_int();
  }
  return equals_at(a, b, 0);
}

std::partial_ordering compare(const Value& a, const Value& b) {
  return compare_at(a, b, 0);
}

// ---- Length, iteration, access ----

std::expected<std::size_t, Error> length_of(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::String:
      return utf8::count_scalars(value.as_string());
    case Value::Kind::Sequence:
      return value.sequence_size();
    case Value::Kind::Mapping:
      return value.mapping_size();
    case Value::Kind::Namespace:
      return value.as_namespace()->attributes().size();
    default:
      return std::unexpected(Error(
          ErrorKind::InvalidOperation,
          "cannot calculate length of value of type " + std::string(kind_name(value.kind()))));
  }
}

std::expected<Iteration, Error> Iteration::of(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Undefined:
      return Iteration(Mode::Empty, Value(), 0);
    case Value::Kind::Sequence:
      return Iteration(Mode::Sequence, value, value.sequence_size());
    case Value::Kind::Mapping:
      return Iteration(Mode::MappingKeys, value, value.mapping_size());
    case Value::Kind::String: {
      Iteration iteration(Mode::Items, value, 0);
      const std::string_view text = value.as_string();
      std::size_t pos = 0;
      while (pos < text.size()) {
        const std::size_t start = pos;
        utf8::next_scalar(text, pos);
        iteration.items_.push_back(Value::string(std::string(text.substr(start, pos - start))));
      }
      iteration.size_ = iteration.items_.size();
      return iteration;
    }
    default:
      return std::unexpected(Error(ErrorKind::InvalidOperation,
                                   std::string(kind_name(value.kind())) + " is not iterable"));
  }
}

Value Iteration::at(std::size_t index) const {
  switch (mode_) {
    case Mode::Empty:
      break;
    case Mode::Sequence:
      return source_.sequence_at(index);
    case Mode::MappingKeys:
      return source_.mapping_key_at(index);
    case Mode::Items:
      return items_[index];
  }
  throw InternalFailure("jinja: iteration index out of range");
}

std::expected<Value, Error> get_attribute(const Value& value, std::string_view name) {
  switch (value.kind()) {
    case Value::Kind::Undefined:
      return std::unexpected(Error(ErrorKind::UndefinedError));
    case Value::Kind::Mapping:
      return value.mapping_get(name);
    case Value::Kind::Sequence: {
      // Only named tuples have attributes; a context list or a plain sequence has none.
      const Object* payload = value.owned_payload();
      return payload != nullptr ? payload->attribute(name) : Value();
    }
    case Value::Kind::Namespace:
    case Value::Kind::Macro:
    case Value::Kind::Loop:
    case Value::Kind::Callable:
      return value.object_payload()->attribute(name);
    default:
      return Value();
  }
}

namespace {

// A position counted from the end when negative; nothing when outside [0, size).
std::optional<std::size_t> resolve_index(const Value& key, std::size_t size) {
  if (!key.is_int() && !key.is_bool()) {
    return std::nullopt;
  }
  Int index = key.is_bool() ? Int(key.as_bool() ? 1 : 0) : key.as_int();
  if (index < 0) {
    index += static_cast<Int>(size);
  }
  if (index < 0 || index >= static_cast<Int>(size)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(index);
}

}  // namespace

std::expected<Value, Error> get_item(const Value& value, const Value& key) {
  switch (value.kind()) {
    case Value::Kind::Undefined:
      return std::unexpected(Error(ErrorKind::UndefinedError));
    case Value::Kind::Mapping:
      return value.mapping_get(key);
    case Value::Kind::Namespace:
    case Value::Kind::Macro:
    case Value::Kind::Loop:
    case Value::Kind::Callable:
      return key.is_string() ? value.object_payload()->attribute(key.as_string()) : Value();
    case Value::Kind::Sequence: {
      if (key.is_string()) {
        return get_attribute(value, key.as_string());
      }
      const auto index = resolve_index(key, value.sequence_size());
      return index ? value.sequence_at(*index) : Value();
    }
    case Value::Kind::String: {
      const std::string_view text = value.as_string();
      // Characters, not bytes: walk the text to find the one asked for. Counting with the same
      // step as the walk keeps the two in agreement even on text that is not well-formed.
      std::size_t count = 0;
      for (std::size_t at = 0; at < text.size(); ++count) {
        utf8::next_scalar(text, at);
      }
      const auto index = resolve_index(key, count);
      if (!index) {
        return Value();
      }
      std::size_t pos = 0;
      for (std::size_t i = 0; i < *index; ++i) {
        utf8::next_scalar(text, pos);
      }
      const std::size_t start = pos;
      utf8::next_scalar(text, pos);
      return Value::string(std::string(text.substr(start, pos - start)));
    }
    default:
      return Value();
  }
}

// ---- JSON ----

namespace {

class JsonWriter {
 public:
  JsonWriter(std::string& out, JsonSpacing spacing)
      : out_(out),
        comma_(spacing == JsonSpacing::Spaced ? ", " : ","),
        colon_(spacing == JsonSpacing::Spaced ? "\": " : "\":") {}

  std::expected<void, Error> write(const Value& value, int depth) {
    if (depth > kMaxWalkDepth) {
      return std::unexpected(Error(ErrorKind::InvalidOperation, "value nested too deeply"));
    }
    switch (value.kind()) {
      case Value::Kind::Undefined:
      case Value::Kind::None:
        out_ += "null";
        return {};
      case Value::Kind::Bool:
        out_ += value.as_bool() ? "true" : "false";
        return {};
      case Value::Kind::Int:
        append_int(out_, value.as_int());
        return {};
      case Value::Kind::Float: {
        const double d = value.as_float();
        if (!std::isfinite(d)) {
          out_ += "null";
          return {};
        }
        char buffer[json::kMaxDoubleLength];
        out_.append(buffer, json::format_double(d, buffer));
        return {};
      }
      case Value::Kind::String:
        write_string(value.as_string());
        return {};
      case Value::Kind::Sequence:
        out_ += '[';
        for (std::size_t i = 0; i < value.sequence_size(); ++i) {
          if (i != 0) {
            out_ += comma_;
          }
          VT_TRY(write(value.sequence_at(i), depth + 1));
        }
        out_ += ']';
        return {};
      case Value::Kind::Mapping:
        return write_mapping(value, depth);
      case Value::Kind::Namespace:
        return write_mapping(Value::mapping(value.as_namespace()->attributes()), depth);
      default:
        return std::unexpected(Error(ErrorKind::InvalidOperation,
                                     "cannot serialize " + std::string(kind_name(value.kind()))));
    }
  }

 private:
  void write_string(std::string_view text) {
    out_ += '"';
    json::append_escaped(text, out_);
    out_ += '"';
  }

  std::expected<void, Error> write_mapping(const Value& map, int depth) {
    out_ += '{';
    for (std::size_t i = 0; i < map.mapping_size(); ++i) {
      if (i != 0) {
        out_ += comma_;
      }
      const Value key = map.mapping_key_at(i);
      // Scalar keys are written as their printed text; a sequence key has no JSON form.
      if (key.is_sequence()) {
        return std::unexpected(
            Error(ErrorKind::InvalidOperation, "cannot serialize a sequence key"));
      }
      out_ += '"';
      if (key.is_string()) {
        json::append_escaped(key.as_string(), out_);
      } else {
        json::append_escaped(to_text(key), out_);
      }
      out_ += colon_;
      VT_TRY(write(map.mapping_value_at(i), depth + 1));
    }
    out_ += '}';
    return {};
  }

  std::string& out_;
  std::string_view comma_;
  std::string_view colon_;
};

}  // namespace

std::expected<void, Error> append_json(std::string& out, const Value& value, JsonSpacing spacing) {
  return JsonWriter(out, spacing).write(value, 0);
}

}  // namespace vt::jinja
