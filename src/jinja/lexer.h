// The Jinja lexer: one pass over the source into tokens that view it. Template data arrives with
// the whitespace rules already applied (block trimming, left-stripping of blocks, the `-` and `+`
// markers, the dropped final newline), so the parser never looks at white space.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vt::jinja {

enum class TokenKind : std::uint8_t {
  Data,           // template text outside tags
  VariableBegin,  // {{
  VariableEnd,    // }}
  BlockBegin,     // {%
  BlockEnd,       // %}
  Name,
  String,  // text: the characters between the quotes, escapes not yet decoded
  Integer,
  Float,
  Operator,  // text: the operator's characters
  // Where the lexer could not go on (an unterminated tag, comment, string or raw block, a
  // character that starts no token); text: the syntax error's detail. The End tokens follow it.
  Error,
  End,
};

// Names the parser asks about on nearly every token, recognised once by the lexer.
enum class Reserved : std::uint8_t { None, And, Or, Not, In, Is, If, Else, True, False, Null };

// Plain data, so that the lexer's token buffer is set up with one clearing of memory.
struct Token {
  TokenKind kind;
  Reserved keyword;  // Reserved::None but for Name tokens
  std::uint32_t line;
  std::string_view text;
};

// Tokens of the whole source, ending with two End tokens. Where the source cannot be cut further,
// an Error token with its line stands in the stream in place of the rest, so the parser reports
// whichever error comes first in the text: its own at an earlier token, or the lexer's.
std::vector<Token> tokenize(std::string_view source);

}  // namespace vt::jinja
