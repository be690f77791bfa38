/*
 * Cuts a tag's or output's markup into tokens, one per scan call. scan skips blanks and then
 * classifies the token from its first one or two characters. pos_ is the only position state, and
 * each token records its start offset in the markup. colon_follows peeks past blanks without
 * moving pos_, and since returns the trimmed markup from a given offset up to where current_
 * starts.
 */
#include "liquid/markup.h"

#include "liquid/text.h"

namespace vt::liquid {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_name_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_name_char(char c) {
  // '-' continues a name, so "a-1" is a single name, not a subtraction.
  return is_name_start(c) || is_digit(c) || c == '-';
}

}  // namespace

std::string_view MarkupLexer::since(std::size_t offset) const {
  return trim(markup_.substr(offset, current_.offset - offset));
}

bool MarkupLexer::colon_follows() const {
  std::size_t i = pos_;
  while (i < markup_.size() && is_whitespace(markup_[i])) {
    ++i;
  }
  return i < markup_.size() && markup_[i] == ':';
}

MarkupToken MarkupLexer::scan() {
  using Kind = MarkupToken::Kind;
  while (pos_ < markup_.size() && is_whitespace(markup_[pos_])) {
    ++pos_;
  }
  const std::size_t start = pos_;
  // Every token built this way leaves pos_ just past its end.
  auto token = [&](Kind kind, std::size_t length) {
    pos_ = start + length;
    return MarkupToken{kind, markup_.substr(start, length), start};
  };
  if (start >= markup_.size()) {
    // At the end, every further call returns End again.
    return MarkupToken{Kind::End, {}, markup_.size()};
  }
  const char c = markup_[start];
  const char d = start + 1 < markup_.size() ? markup_[start + 1] : '\0';
  if (is_name_start(c)) {
    std::size_t n = 1;
    while (start + n < markup_.size() && is_name_char(markup_[start + n])) {
      ++n;
    }
    // One trailing '?' belongs to the name.
    if (start + n < markup_.size() && markup_[start + n] == '?') {
      ++n;
    }
    return token(Kind::Name, n);
  }
  // A '-' starts a number only when a digit follows it directly, as in "-3".
  if (is_digit(c) || (c == '-' && is_digit(d))) {
    std::size_t n = 1;
    while (start + n < markup_.size() && is_digit(markup_[start + n])) {
      ++n;
    }
    // A float needs a digit after the '.', so "1..5" gives Integer "1" and then DotDot, while
    // "1.5" is one Float.
    if (start + n + 1 < markup_.size() && markup_[start + n] == '.' &&
        is_digit(markup_[start + n + 1])) {
      n += 2;
      while (start + n < markup_.size() && is_digit(markup_[start + n])) {
        ++n;
      }
      return token(Kind::Float, n);
    }
    return token(Kind::Integer, n);
  }
  switch (c) {
    case '\'':
    case '"': {
      // Strings have no escapes and end at the next matching quote. Their text leaves the quotes
      // out, while the offset points at the opening quote.
      const std::size_t close = markup_.find(c, start + 1);
      if (close == std::string_view::npos) {
        // An unclosed quote makes the rest of the markup one Invalid token.
        return token(Kind::Invalid, markup_.size() - start);
      }
      pos_ = close + 1;
      return MarkupToken{Kind::String, markup_.substr(start + 1, close - start - 1), start};
    }
    case '.':
      return d == '.' ? token(Kind::DotDot, 2) : token(Kind::Dot, 1);
    case ',':
      return token(Kind::Comma, 1);
    case ':':
      return token(Kind::Colon, 1);
    case '|':
      return token(Kind::Pipe, 1);
    case '[':
      return token(Kind::LeftBracket, 1);
    case ']':
      return token(Kind::RightBracket, 1);
    case '(':
      return token(Kind::LeftParen, 1);
    case ')':
      return token(Kind::RightParen, 1);
    case '=':
      return d == '=' ? token(Kind::Comparison, 2) : token(Kind::Assign, 1);
    case '!':
      return d == '=' ? token(Kind::Comparison, 2) : token(Kind::Invalid, 1);
    case '<':
      // "<>" is read as one comparison.
      return (d == '=' || d == '>') ? token(Kind::Comparison, 2) : token(Kind::Comparison, 1);
    case '>':
      return d == '=' ? token(Kind::Comparison, 2) : token(Kind::Comparison, 1);
    default: {
      // One whole UTF-8 character, so that messages never cut one.
      std::size_t n = 1;
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are taken into the same
      // token.
      while (start + n < markup_.size() && (markup_[start + n] & 0xC0) == 0x80) {
        ++n;
      }
      return token(Kind::Invalid, n);
    }
  }
}

}  // namespace vt::liquid
