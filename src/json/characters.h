// Character classes of the JSON grammar, shared by the reader and the completeness checker.
#pragma once

namespace vt::json {

inline bool is_json_white_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

inline bool is_json_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

}  // namespace vt::json
