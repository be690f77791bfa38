// Parses the markup of one tag or output into expressions, filter pipelines and conditions.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "json/name_interner.h"
#include "liquid/arena.h"
#include "liquid/ast.h"
#include "liquid/error.h"
#include "liquid/lexer.h"
#include "liquid/markup.h"

namespace vt::liquid {

// What every expression of one template shares: its arena and its variable slots.
class ParseScope {
 public:
  ParseScope(Arena& arena, std::vector<std::string_view>& slot_names)
      : arena_(arena), slots_(slot_names) {}

  Arena& arena() { return arena_; }
  // The slot of a variable name, the same for every use of the name.
  std::uint32_t slot(std::string_view name) { return slots_.intern(name); }

 private:
  Arena& arena_;
  json::NameInterner slots_;
};

class ExpressionParser {
 public:
  ExpressionParser(const Token& token, std::string_view markup, ParseScope& scope)
      : token_(token), lexer_(markup), scope_(scope) {}

  // A literal, a range or a variable path.
  std::expected<const Expr*, Error> value();
  // A value followed by `| filter: args` steps.
  std::expected<Pipeline, Error> pipeline();
  std::expected<Condition, Error> condition();
  // A bare name, such as the target of `assign`.
  std::expected<std::string_view, Error> name();
  // Fails unless the markup has been read to its end.
  std::expected<void, Error> end();

  MarkupLexer& lexer() { return lexer_; }
  bool at_name(std::string_view word) const {
    return lexer_.peek().kind == MarkupToken::Kind::Name && lexer_.peek().text == word;
  }
  // Consumes a token of `kind` or fails naming what was expected.
  std::expected<MarkupToken, Error> expect(MarkupToken::Kind kind, std::string_view what);
  Error unexpected(std::string_view expected) const;

 private:
  std::expected<const Expr*, Error> variable(MarkupToken first);
  std::expected<const Expr*, Error> range();
  std::expected<FilterCall, Error> filter();

  const Token& token_;
  MarkupLexer lexer_;
  ParseScope& scope_;
  std::size_t depth_ = 0;
};

}  // namespace vt::liquid
