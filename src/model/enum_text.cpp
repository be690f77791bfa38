#include "model/enum_text.h"

namespace vt::model {
namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names are lower-case already, so comparing the lowered text byte by byte needs no copy.
bool equals_lowered(std::string_view text, std::string_view name) {
  if (text.size() != name.size())
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != name[i])
      return false;
  }
  return true;
}

}  // namespace

std::expected<std::size_t, std::string> parse_enum_text(std::string_view text,
                                                        const EnumNames& names) {
  for (std::size_t i = 0; i < names.names.size(); ++i) {
    if (equals_lowered(text, names.names[i]))
      return i;
  }
  std::string message = "invalid ";
  message += names.type_name;
  message += " '";
  for (char c : text)
    message += ascii_lower(c);
  message += "', expected one of: ";
  for (std::size_t i = 0; i < names.names.size(); ++i) {
    if (i > 0)
      message += ", ";
    message += names.names[i];
  }
  return std::unexpected(std::move(message));
}

}  // namespace vt::model
