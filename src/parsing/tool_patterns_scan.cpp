/*
 * Implements the scan helpers: the resume point for key patterns, a literal find reported as a
 * match, UTF-8 lead-byte lengths and a white-space test, using Unicode white space from
 * util/whitespace.h.
 */
#include "parsing/tool_patterns_scan.h"

#include <algorithm>

#include "util/whitespace.h"

namespace vt::parsing {

// Drops trailing white space and, with brace, one '{' and the white space before it, then backs up
// key_length bytes: a 20-byte text ending in two spaces with key_length 12 resumes at 6.
std::size_t key_resume_point(std::string_view text, std::size_t key_length, bool brace) {
  std::size_t end = text.size() - whitespace::trailing_length(text);
  if (brace && end > 0 && text[end - 1] == '{') {
    --end;
    end -= whitespace::trailing_length(text.substr(0, end));
  }
  return end > key_length ? end - key_length : 0;
}

std::optional<patterns::PatternMatch> find_literal(std::string_view text, std::string_view literal,
                                                   std::size_t from) {
  const std::size_t at = text.find(literal, from);
  if (at == std::string_view::npos)
    return std::nullopt;
  return patterns::PatternMatch{at, at + literal.size(), {}};
}

// Only the lead byte is read; a byte below 0xC0 counts as one, and the length is clipped at the
// text's end, so a cut character gives the bytes present.
std::size_t char_length(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  return std::min(length, text.size() - pos);
}

bool is_all_white_space(std::string_view text) {
  return whitespace::leading_length(text) == text.size();
}

}  // namespace vt::parsing
