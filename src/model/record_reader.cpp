/*
 * Implements the non-template half of the record reader: descriptions of the JSON values met, the
 * scalar and object field readers, and the builders of each error message that the header's
 * templates return. The scalar readers are the leaves that the list, optional and member templates
 * recurse into. Each reader checks the value first and assigns out only after the check passes.
 */
#include "model/record_reader.h"

#include "json/writer.h"

namespace vt::model {
namespace {

// The unsigned fields hold 64-bit values.
constexpr std::string_view kUnsignedExpecting = "u64";

std::string backquoted(std::string_view text) {
  std::string quoted = "`";
  quoted += text;
  quoted += '`';
  return quoted;
}

}  // namespace

// Numbers appear in their written JSON form inside backquotes, and booleans show their value.
std::string describe_found(const json::Value& found) {
  switch (found.kind()) {
    case json::Value::Kind::Null:
      return "null";
    case json::Value::Kind::Bool:
      return found.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Value::Kind::Int:
    case json::Value::Kind::UInt:
      return "integer " + backquoted(json::write(found));
    case json::Value::Kind::Double:
      return "floating point " + backquoted(json::write(found));
    case json::Value::Kind::String:
      return "string " + json::write(found);
    case json::Value::Kind::Array:
      return "sequence";
    case json::Value::Kind::Object:
      return "map";
  }
  // Only reached if kind() yields a value outside the listed kinds.
  return "map";
}

RecordError invalid_type(const json::Value& found, std::string_view expecting) {
  std::string message = "invalid type: ";
  message += describe_found(found);
  message += ", expected ";
  message += expecting;
  return RecordError(std::move(message));
}

ReadStatus read_field(const json::Value& value, std::string& out) {
  if (!value.is_string())
    return std::unexpected(invalid_type(value, "a string"));
  out = value.as_string();
  return {};
}

ReadStatus read_field(const json::Value& value, bool& out) {
  if (!value.is_bool())
    return std::unexpected(invalid_type(value, "a boolean"));
  out = value.as_bool();
  return {};
}

// Accepts integers stored either signed or unsigned. The value 5 yields 5, while -1 fails as
// "invalid value" and 5.0 fails as "invalid type", both expecting u64.
ReadStatus read_field(const json::Value& value, std::uint64_t& out) {
  if (value.is_uint()) {
    out = value.as_uint();
    return {};
  }
  if (value.is_int()) {
    if (value.as_int() < 0) {
      std::string message = "invalid value: ";
      message += describe_found(value);
      message += ", expected ";
      message += kUnsignedExpecting;
      return std::unexpected(RecordError(std::move(message)));
    }
    out = static_cast<std::uint64_t>(value.as_int());
    return {};
  }
  return std::unexpected(invalid_type(value, kUnsignedExpecting));
}

// out views the string held by value and dangles once value is gone.
ReadStatus read_borrowed_text(const json::Value& value, std::string_view& out) {
  if (!value.is_string())
    return std::unexpected(invalid_type(value, "a borrowed string"));
  out = value.as_string();
  return {};
}

ReadStatus read_json_object(const json::Value& value, json::Value& out) {
  if (!value.is_object())
    return std::unexpected(invalid_type(value, "a map"));
  out = value;
  return {};
}

// Null resets out, so a document that was set earlier is cleared.
ReadStatus read_optional_json_object(const json::Value& value, std::optional<json::Value>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  if (!value.is_object())
    return std::unexpected(invalid_type(value, "a map"));
  out = value;
  return {};
}

// Builds into a local map, so out is untouched when a member fails; that member's key is added to
// the path.
ReadStatus read_text_map(const json::Value& value, std::map<std::string, std::string>& out) {
  if (!value.is_object())
    return std::unexpected(invalid_type(value, "a map"));
  std::map<std::string, std::string> map;
  for (const auto& [key, member] : value.as_object()) {
    if (!member.is_string()) {
      return std::unexpected(std::move(invalid_type(member, "a string").within(key)));
    }
    map.insert_or_assign(key, member.as_string());
  }
  out = std::move(map);
  return {};
}

// The wording depends on the count: one key gives "expected `a`", two give "`a` or `b`", more give
// "one of `a`, `b`, `c`".
RecordError unknown_field(std::string_view key, std::span<const std::string_view> expected_keys) {
  std::string message = "unknown field " + backquoted(key) + ", expected ";
  if (expected_keys.size() == 1) {
    message += backquoted(expected_keys[0]);
  } else if (expected_keys.size() == 2) {
    message += backquoted(expected_keys[0]) + " or " + backquoted(expected_keys[1]);
  } else {
    message += "one of ";
    for (std::size_t i = 0; i < expected_keys.size(); ++i) {
      if (i > 0)
        message += ", ";
      message += backquoted(expected_keys[i]);
    }
  }
  return RecordError(std::move(message));
}

RecordError missing_field(std::string_view key) {
  return RecordError("missing field " + backquoted(key));
}

RecordError duplicate_field(std::string_view key) {
  return RecordError("duplicate field " + backquoted(key));
}

// length is the first missing position. The plural is chosen by field_count: one field reads "with
// 1 element".
RecordError record_array_too_short(std::size_t length, std::string_view record,
                                   std::size_t field_count) {
  std::string message = "invalid length " + std::to_string(length) + ", expected struct ";
  message += record;
  message += " with " + std::to_string(field_count);
  message += field_count == 1 ? " element" : " elements";
  return RecordError(std::move(message));
}

// Reached only after every declared position has been read successfully.
RecordError record_array_too_long(std::size_t length) {
  return RecordError("invalid length " + std::to_string(length) +
                     ", expected fewer elements in array");
}

}  // namespace vt::model
