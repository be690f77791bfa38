// Tokens of the markup inside a tag or output: names, literals, punctuation and operators.
#pragma once

#include <cstdint>
#include <string_view>

namespace vt::liquid {

struct MarkupToken {
  enum class Kind : std::uint8_t {
    End,
    Name,
    String,  // `text` is the content between the quotes
    Integer,
    Float,
    Dot,
    DotDot,
    Comma,
    Colon,
    Pipe,
    Assign,
    LeftBracket,
    RightBracket,
    LeftParen,
    RightParen,
    Comparison,  // == != <> < > <= >=
    Invalid,     // a character no token starts with, or an unterminated string
  };
  Kind kind = Kind::End;
  std::string_view text;
  // Where the token starts in the markup, so that callers can slice the source text.
  std::size_t offset = 0;
};

class MarkupLexer {
 public:
  explicit MarkupLexer(std::string_view markup) : markup_(markup) { current_ = scan(); }

  const MarkupToken& peek() const { return current_; }
  MarkupToken next() {
    MarkupToken token = current_;
    current_ = scan();
    return token;
  }
  // The markup from `offset` to the start of the current token, trimmed.
  std::string_view since(std::size_t offset) const;
  // True when the current token is followed by a colon (a keyword argument or a cycle group).
  bool colon_follows() const;

 private:
  MarkupToken scan();

  std::string_view markup_;
  std::size_t pos_ = 0;
  MarkupToken current_;
};

}  // namespace vt::liquid
