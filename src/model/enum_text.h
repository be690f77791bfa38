// Reading an enumeration from its lower-case name, shared by every enumeration a caller names in
// text.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "util/try.h"

namespace vt::model {

struct EnumNames {
  std::string_view type_name;
  // Value names in numeric order: position i names the value i.
  std::span<const std::string_view> names;
};

// The position of the name that the ASCII-lower-cased text equals exactly, or the rejection message
// "invalid {type} '{lower-cased text}', expected one of: {names}".
std::expected<std::size_t, std::string> parse_enum_text(std::string_view text,
                                                        const EnumNames& names);

// The same, as the enumeration whose values count from 0 in the names' order.
template <class Enum>
std::expected<Enum, std::string> parse_enum_as(std::string_view text, const EnumNames& names) {
  VT_ASSIGN_OR_RETURN(const std::size_t index, parse_enum_text(text, names));
  return static_cast<Enum>(index);
}

}  // namespace vt::model
