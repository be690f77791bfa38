/*
 * Implements the read operations templates apply to values: length, iteration, attribute lookup
 * and subscripting, each chosen by the value's kind. Iteration::of builds a cursor that either
 * reads from the source value by index (sequences, mapping keys) or holds a list of one-scalar
 * strings split up front, and Iteration::at reads through whichever mode was chosen. get_item
 * hands string keys on sequences to get_attribute, and missing entries come back as a default
 * Value() rather than an error. Errors arise only from Undefined inputs and from kinds that have
 * no length or cannot be iterated. Strings are measured and indexed by UTF-8 scalar rather than by
 * byte.
 */
#include "jinja/value.h"

#include <optional>

#include "util/internal_failure.h"
#include "util/utf8.h"

namespace vt::jinja {

std::expected<std::size_t, Error> length_of(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::String:
      // Strings are counted with utf8::count_scalars rather than by byte size, so a multi-byte
      // character adds one to the length.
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
      // Undefined iterates as empty, so a loop over a missing variable runs zero times instead of
      // raising an error.
      return Iteration(Mode::Empty, Value(), 0);
    case Value::Kind::Sequence:
      // Sequences and mappings are read from the source by index on each at() call; only their
      // size is captured here.
      return Iteration(Mode::Sequence, value, value.sequence_size());
    case Value::Kind::Mapping:
      return Iteration(Mode::MappingKeys, value, value.mapping_size());
    case Value::Kind::String: {
      // size_ starts at 0 and is set only after the split. For example, "aé" yields the items "a"
      // and "é" and a size of 2.
      Iteration iteration(Mode::Items, value, 0);
      const std::string_view text = value.as_string();
      std::size_t pos = 0;
      while (pos < text.size()) {
        const std::size_t start = pos;
        // next_scalar moves pos past one scalar, so the substring from start to pos holds exactly
        // that scalar's bytes.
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

// Callers keep index below the size captured by of(); this method does no range check of its own.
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
  // Reached only in Empty mode, which has no items to return.
  throw InternalFailure("jinja: iteration index out of range");
}

std::expected<Value, Error> get_attribute(const Value& value, std::string_view name) {
  switch (value.kind()) {
    case Value::Kind::Undefined:
      // Looking up a member of Undefined is an error, so chains such as a.b.c on a missing a are
      // reported rather than quietly yielding nothing.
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
      // These engine objects answer attribute lookups through their payload.
      return value.object_payload()->attribute(name);
    default:
      // Other kinds, strings and numbers included, have no attributes and give a default Value().
      return Value();
  }
}

namespace {

// A position counted from the end when negative; nothing when outside [0, size).
std::optional<std::size_t> resolve_index(const Value& key, std::size_t size) {
  // Floats, strings, none and other kinds never act as positions.
  if (!key.is_int() && !key.is_bool()) {
    return std::nullopt;
  }
  // Booleans index as 0 and 1.
  Int index = key.is_bool() ? Int(key.as_bool() ? 1 : 0) : key.as_int();
  if (index < 0) {
    // For example, with size 3, -1 becomes 2, while -4 becomes -1 and is then rejected below.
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
      // Only string keys can name members of engine objects; any other key gives a default
      // Value().
      return key.is_string() ? value.object_payload()->attribute(key.as_string()) : Value();
    case Value::Kind::Sequence: {
      if (key.is_string()) {
        // A string subscript on a sequence is an attribute lookup, so it can read a named tuple's
        // field.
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
      // The first pass counts scalars, so that negative keys can be resolved from the end.
      for (std::size_t at = 0; at < text.size(); ++count) {
        utf8::next_scalar(text, at);
      }
      const auto index = resolve_index(key, count);
      if (!index) {
        return Value();
      }
      // The second pass walks to the chosen scalar. For "aéb" with key -1: the count is 3, the
      // index resolves to 2, two scalars are skipped, and "b" is returned.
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

}  // namespace vt::jinja
