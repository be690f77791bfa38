/*
 * Finds the position of the name that the text equals after ASCII lower-casing, or else builds a
 * rejection that lists every accepted name.
 */
#include "model/enum_text.h"

#include "util/ascii.h"

namespace vt::model {

std::expected<std::size_t, std::string> parse_enum_text(std::string_view text,
                                                        const EnumNames& names) {
  for (std::size_t i = 0; i < names.names.size(); ++i) {
    if (ascii::equals_lowered(text, names.names[i]))
      return i;
  }
  // An unmatched "Bot" gives "invalid Role 'bot', expected one of: unknown, system, user, chatbot,
  // tool".
  std::string message = "invalid ";
  message += names.type_name;
  message += " '";
  message += ascii::lowered(text);
  message += "', expected one of: ";
  for (std::size_t i = 0; i < names.names.size(); ++i) {
    if (i > 0)
      message += ", ";
    message += names.names[i];
  }
  return std::unexpected(std::move(message));
}

}  // namespace vt::model
