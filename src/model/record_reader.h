// The one record reader: fills a record from a JSON value by the record's table of fields,
// reporting the path of the failing value. Both the object form (by key) and the array form (by
// position) are read here; the tables themselves live beside the records they describe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "model/record_error.h"

namespace vt::model {

// How the JSON value that was met is described in "invalid type" and "invalid value" messages.
std::string describe_found(const json::Value& found);

// "invalid type: {found}, expected {expecting}"
RecordError invalid_type(const json::Value& found, std::string_view expecting);

// Field readers by type. Each leaves `out` alone on failure.
ReadStatus read_field(const json::Value& value, std::string& out);
ReadStatus read_field(const json::Value& value, bool& out);
ReadStatus read_field(const json::Value& value, std::uint64_t& out);
// A view of the string inside `value`, valid while `value` lives.
ReadStatus read_borrowed_text(const json::Value& value, std::string_view& out);
// Any JSON object, taken as it is.
ReadStatus read_json_object(const json::Value& value, json::Value& out);
ReadStatus read_optional_json_object(const json::Value& value, std::optional<json::Value>& out);
// An object whose member values are all strings.
ReadStatus read_text_map(const json::Value& value, std::map<std::string, std::string>& out);

// A list read element by element; a failing element adds its position to the path.
template <class T, class ReadElement>
ReadStatus read_list(const json::Value& value, std::vector<T>& out, ReadElement read_element) {
  if (!value.is_array())
    return std::unexpected(invalid_type(value, "a sequence"));
  const json::Array& elements = value.as_array();
  std::vector<T> list(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (auto status = read_element(elements[i], list[i]); !status) {
      return std::unexpected(std::move(status.error().within(i)));
    }
  }
  out = std::move(list);
  return {};
}

template <class T>
ReadStatus read_field(const json::Value& value, std::vector<T>& out) {
  return read_list(value, out,
                   [](const json::Value& element, T& slot) { return read_field(element, slot); });
}

// JSON null leaves the field unset; anything else is read as the inner type.
template <class T>
ReadStatus read_field(const json::Value& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (auto status = read_field(value, inner); !status)
    return status;
  out = std::move(inner);
  return {};
}

// Field readers for a table: one member read by its type, or by a given reader.
template <auto Member, class Record>
ReadStatus read_member(const json::Value& value, Record& record) {
  return read_field(value, record.*Member);
}

template <auto Member, auto Read, class Record>
ReadStatus read_member_with(const json::Value& value, Record& record) {
  return Read(value, record.*Member);
}

// An enumeration named by a JSON string; `parse` gives the value or the rejection message.
template <class Enum>
ReadStatus read_enum_name(const json::Value& value, Enum& out,
                          std::expected<Enum, std::string> (*parse)(std::string_view)) {
  if (!value.is_string())
    return std::unexpected(invalid_type(value, "a string"));
  auto parsed = parse(value.as_string());
  if (!parsed)
    return std::unexpected(RecordError(std::move(parsed.error())));
  out = *parsed;
  return {};
}

// What an absent field becomes.
enum class Presence : std::uint8_t {
  // No absent value: "missing field" by key, "invalid length" by position.
  required,
  // Unset when its key is absent; its position must be present in the array form.
  optional,
  // Keeps the record's default value in both forms.
  defaulted,
};

enum class UnknownKeys : std::uint8_t { refuse, skip };

template <class Record>
struct FieldSpec {
  std::string_view name;
  Presence presence;
  ReadStatus (*read)(const json::Value& value, Record& record);
};

template <class Record, std::size_t FieldCount>
struct RecordSpec {
  static_assert(FieldCount <= 64, "the reader tracks seen keys in one 64-bit mask");
  std::string_view name;
  UnknownKeys unknown_keys;
  std::array<FieldSpec<Record>, FieldCount> fields;
};

// Messages whose wording lives in one place.
RecordError unknown_field(std::string_view key, std::span<const std::string_view> expected_keys);
RecordError missing_field(std::string_view key);
RecordError duplicate_field(std::string_view key);
RecordError record_array_too_short(std::size_t length, std::string_view record,
                                   std::size_t field_count);
RecordError record_array_too_long(std::size_t length);

template <class Record, std::size_t N>
ReadStatus read_record_object(const json::Object& object, const RecordSpec<Record, N>& spec,
                              Record& out) {
  std::uint64_t seen = 0;
  for (const auto& [key, member] : object) {
    std::size_t index = 0;
    while (index < N && spec.fields[index].name != key)
      ++index;
    if (index == N) {
      if (spec.unknown_keys == UnknownKeys::skip)
        continue;
      std::array<std::string_view, N> names;
      for (std::size_t i = 0; i < N; ++i)
        names[i] = spec.fields[i].name;
      return std::unexpected(std::move(unknown_field(key, names).within(key)));
    }
    const std::uint64_t bit = std::uint64_t{1} << index;
    // Guards the contract for any source of objects, although json::Object keeps each key once.
    if (seen & bit)
      return std::unexpected(duplicate_field(key));
    seen |= bit;
    if (auto status = spec.fields[index].read(member, out); !status) {
      return std::unexpected(std::move(status.error().within(key)));
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    const bool absent = (seen & (std::uint64_t{1} << i)) == 0;
    if (absent && spec.fields[i].presence == Presence::required) {
      return std::unexpected(missing_field(spec.fields[i].name));
    }
  }
  return {};
}

template <class Record, std::size_t N>
ReadStatus read_record_array(const json::Array& elements, const RecordSpec<Record, N>& spec,
                             Record& out) {
  for (std::size_t i = 0; i < N; ++i) {
    if (i >= elements.size()) {
      if (spec.fields[i].presence == Presence::defaulted)
        continue;
      return std::unexpected(record_array_too_short(i, spec.name, N));
    }
    if (auto status = spec.fields[i].read(elements[i], out); !status) {
      return std::unexpected(std::move(status.error().within(i)));
    }
  }
  if (elements.size() > N)
    return std::unexpected(record_array_too_long(elements.size()));
  return {};
}

// Reads into a default-constructed record, so defaulted fields keep the record's own defaults.
template <class Record, std::size_t N>
ReadStatus read_record(const json::Value& value, const RecordSpec<Record, N>& spec, Record& out) {
  Record record{};
  ReadStatus status;
  if (value.is_object()) {
    status = read_record_object(value.as_object(), spec, record);
  } else if (value.is_array()) {
    status = read_record_array(value.as_array(), spec, record);
  } else {
    std::string expecting = "struct ";
    expecting += spec.name;
    return std::unexpected(invalid_type(value, expecting));
  }
  if (!status)
    return status;
  out = std::move(record);
  return {};
}

}  // namespace vt::model
