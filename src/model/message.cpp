/*
 * Holds the name tables for Role and ContentType. A name's position in its array is the
 * enumerator's numeric value.
 */
#include "model/message.h"

#include <array>

#include "model/enum_text.h"

namespace vt::model {
namespace {

// The order must match the Role enumerators, because the matched position is cast straight to
// Role: "chatbot" at position 3 gives Role::chatbot.
constexpr std::array<std::string_view, 5> kRoleNames = {"unknown", "system", "user", "chatbot",
                                                        "tool"};
// The same rule holds here: "multipart" at position 5 gives ContentType::multipart.
constexpr std::array<std::string_view, 6> kContentTypeNames = {"unknown", "text",     "thinking",
                                                               "image",   "document", "multipart"};

}  // namespace

std::expected<Role, std::string> parse_role(std::string_view text) {
  return parse_enum_as<Role>(text, {"Role", kRoleNames});
}

std::expected<ContentType, std::string> parse_content_type(std::string_view text) {
  return parse_enum_as<ContentType>(text, {"ContentType", kContentTypeNames});
}

}  // namespace vt::model
