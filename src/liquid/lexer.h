// Splits a template source into text, output ("{{ }}") and tag ("{% %}") tokens. Whitespace
// control is applied here: a dash inside a delimiter strips every blank and line break from the
// neighbouring text on its side. The bodies of `raw` come out as text, and each line of a
// `liquid` tag becomes a tag token of its own.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "liquid/error.h"

namespace vt::liquid {

struct Token {
  enum class Kind : std::uint8_t { Text, Output, Tag };
  Kind kind;
  // Tags: the tag's name.
  std::string_view name;
  // Text: the text; Output: the expression; Tag: what follows the name, trimmed.
  std::string_view markup;
  // The delimited token as written (or the line, inside `liquid`), for error traces.
  std::string_view source;
  std::uint32_t line;
};

std::expected<std::vector<Token>, Error> tokenize(std::string_view source);

using Details = std::vector<std::pair<std::string, std::string>>;

// A parse error at a token: the message, the details, the token's line, and the token as trace.
Error error_at(const Token& token, std::string message, Details details = {});

}  // namespace vt::liquid
