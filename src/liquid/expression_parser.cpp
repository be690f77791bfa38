/*
 * Parses tag markup by recursive descent: value reads one literal, range or variable path, and
 * pipeline and condition build on it and then require the end of the markup. Every node and copied
 * list goes into the scope's arena, and each variable root name is interned into a slot shared by
 * the whole template. Errors point at the enclosing tag token rather than at a markup offset, and
 * they name what was found against what was expected. depth_ bounds nesting through brackets and
 * ranges.
 */
#include "liquid/expression_parser.h"

#include <charconv>
#include <string>

#include "liquid/program.h"
#include "util/try.h"

namespace vt::liquid {

namespace {

using Kind = MarkupToken::Kind;

// Builds the "found" detail: strings go in double quotes, other tokens in single quotes, and the
// end token is described in words.
std::string describe(const MarkupToken& token) {
  switch (token.kind) {
    case Kind::End:
      return "end of markup";
    case Kind::String:
      return "\"" + std::string(token.text) + "\"";
    default:
      return "'" + std::string(token.text) + "'";
  }
}

// Text that matches none of the operators falls through to Contains, which is how the word
// `contains` passed by condition() is mapped.
Comparison::Op comparison_op(std::string_view text) {
  using Op = Comparison::Op;
  if (text == "==")
    return Op::Equal;
  if (text == "!=" || text == "<>")
    return Op::NotEqual;
  if (text == "<")
    return Op::Less;
  if (text == ">")
    return Op::Greater;
  if (text == "<=")
    return Op::LessEqual;
  if (text == ">=")
    return Op::GreaterEqual;
  return Op::Contains;
}

}  // namespace

// The reported token is peeked, not consumed, so the lexer's position is unchanged.
Error ExpressionParser::unexpected(std::string_view expected) const {
  return error_at(token_, "Unexpected token",
                  {{"found", describe(lexer_.peek())}, {"expected", std::string(expected)}});
}

std::expected<MarkupToken, Error> ExpressionParser::expect(Kind kind, std::string_view what) {
  if (lexer_.peek().kind != kind) {
    return std::unexpected(unexpected(what));
  }
  return lexer_.next();
}

std::expected<void, Error> ExpressionParser::end() {
  if (lexer_.peek().kind != Kind::End) {
    return std::unexpected(unexpected("end of markup"));
  }
  return {};
}

std::expected<std::string_view, Error> ExpressionParser::name() {
  VT_ASSIGN_OR_RETURN(const MarkupToken token, expect(Kind::Name, "a name"));
  return token.text;
}

std::expected<const Expr*, Error> ExpressionParser::value() {
  // Each nested value() reached through `[...]` or a range raises depth_, so `a[b[c]]` reaches
  // depth 3.
  if (++depth_ > kMaxNesting) {
    return std::unexpected(
        error_at(token_, "Expression nested too deeply", {{"limit", std::to_string(kMaxNesting)}}));
  }
  std::expected<const Expr*, Error> result;
  const MarkupToken token = lexer_.peek();
  Arena& arena = scope_.arena();
  switch (token.kind) {
    case Kind::String:
      lexer_.next();
      result = arena.make<Expr>(Expr{.kind = Expr::Kind::String, .text = token.text});
      break;
    case Kind::Integer: {
      lexer_.next();
      std::int64_t integer = 0;
      const auto [end, ec] =
          std::from_chars(token.text.data(), token.text.data() + token.text.size(), integer);
      // from_chars fails with result_out_of_range on, for example, 9223372036854775808, and that
      // text is then read as a double.
      if (ec == std::errc()) {
        result = arena.make<Expr>(Expr{.kind = Expr::Kind::Integer, .integer = integer});
        break;
      }
      // Too large for 64 bits: kept as a float.
      [[fallthrough]];
    }
    case Kind::Float: {
      // An Integer token that arrives by fallthrough was already consumed above, so only a Float
      // token is consumed here.
      if (token.kind == Kind::Float) {
        lexer_.next();
      }
      double number = 0;
      std::from_chars(token.text.data(), token.text.data() + token.text.size(), number);
      result = arena.make<Expr>(Expr{.kind = Expr::Kind::Float, .number = number});
      break;
    }
    // range() consumes the '(' itself.
    case Kind::LeftParen:
      result = range();
      break;
    case Kind::Name: {
      lexer_.next();
      const std::string_view word = token.text;
      // Reserved words become literals before any path is read; every other name starts a variable
      // path.
      if (word == "nil" || word == "null") {
        result = arena.make<Expr>(Expr{.kind = Expr::Kind::Nil});
      } else if (word == "true" || word == "false") {
        result =
            arena.make<Expr>(Expr{.kind = word == "true" ? Expr::Kind::True : Expr::Kind::False});
      } else if (word == "empty" || word == "blank") {
        result =
            arena.make<Expr>(Expr{.kind = word == "empty" ? Expr::Kind::Empty : Expr::Kind::Blank});
      } else {
        result = variable(token);
      }
      break;
    }
    default:
      result = std::unexpected(unexpected("a value"));
  }
  --depth_;
  return result;
}

// Reads `.name` and `[value]` steps in any order until another token appears. Each bracket index
// is a full value, so it can be a path or a range.
std::expected<const Expr*, Error> ExpressionParser::variable(MarkupToken first) {
  std::vector<PathSegment> path;
  while (true) {
    if (lexer_.peek().kind == Kind::Dot) {
      lexer_.next();
      VT_ASSIGN_OR_RETURN(const std::string_view segment, name());
      path.push_back({segment, nullptr});
    } else if (lexer_.peek().kind == Kind::LeftBracket) {
      lexer_.next();
      VT_ASSIGN_OR_RETURN(const Expr* index, value());
      VT_TRY(expect(Kind::RightBracket, "']'"));
      path.push_back({{}, index});
    } else {
      break;
    }
  }
  Arena& arena = scope_.arena();
  // Only the root name picks the slot, so `a.b` and `a[0]` share the slot of `a`. The text runs
  // from the root token to the current position, for messages.
  return arena.make<Expr>(Expr{.kind = Expr::Kind::Variable,
                               .text = lexer_.since(first.offset),
                               .name = first.text,
                               .slot = scope_.slot(first.text),
                               .path = arena.copy(path)});
}

// Called with '(' as the next token. Each end's text is taken from that end's first token, so
// blanks after '(' and after '..' are left out.
std::expected<const Expr*, Error> ExpressionParser::range() {
  lexer_.next();
  const std::size_t first_offset = lexer_.peek().offset;
  VT_ASSIGN_OR_RETURN(const Expr* first, value());
  const std::string_view first_text = lexer_.since(first_offset);
  VT_TRY(expect(Kind::DotDot, "'..'"));
  const std::size_t last_offset = lexer_.peek().offset;
  VT_ASSIGN_OR_RETURN(const Expr* last, value());
  const std::string_view last_text = lexer_.since(last_offset);
  VT_TRY(expect(Kind::RightParen, "')'"));
  // Written without blanks, the same however it was spaced: what names a loop over it.
  const std::string text = "(" + std::string(first_text) + ".." + std::string(last_text) + ")";
  // The joined text is a local std::string, so it is copied into the arena before the Expr keeps a
  // view of it.
  const std::span<const char> stored = scope_.arena().copy(std::span<const char>(text));
  return scope_.arena().make<Expr>(Expr{.kind = Expr::Kind::Range,
                                        .text = std::string_view(stored.data(), stored.size()),
                                        .first = first,
                                        .last = last});
}

// Arguments follow a single ':' and are separated by commas. A `word:` among them is a keyword,
// and only allow_false is accepted, and only by filters whose spec sets takes_allow_false.
std::expected<FilterCall, Error> ExpressionParser::filter() {
  VT_ASSIGN_OR_RETURN(const MarkupToken filter_name, expect(Kind::Name, "a filter name"));
  const FilterSpec* spec = find_filter(filter_name.text);
  if (spec == nullptr) {
    return std::unexpected(
        error_at(token_, "Unknown filter", {{"filter", std::string(filter_name.text)}}));
  }
  std::vector<const Expr*> args;
  const Expr* allow_false = nullptr;
  if (lexer_.peek().kind == Kind::Colon) {
    lexer_.next();
    do {
      // colon_follows separates a keyword such as `allow_false: x` from a positional argument that
      // is a variable.
      if (lexer_.peek().kind == Kind::Name && lexer_.colon_follows()) {
        const MarkupToken keyword = lexer_.next();
        lexer_.next();
        if (!spec->takes_allow_false || keyword.text != "allow_false") {
          return std::unexpected(error_at(
              token_, "Unknown filter argument",
              {{"filter", std::string(spec->name)}, {"argument", std::string(keyword.text)}}));
        }
        VT_ASSIGN_OR_RETURN(allow_false, value());
        // In a do-while, continue jumps to the loop condition, so a comma after the keyword's
        // value still leads on to the next argument.
        continue;
      }
      VT_ASSIGN_OR_RETURN(const Expr* arg, value());
      args.push_back(arg);
    } while (lexer_.peek().kind == Kind::Comma && (lexer_.next(), true));
  }
  // Keyword arguments are not counted. For a filter taking 1 to 2 arguments, three positional ones
  // fail with expected "1 to 2" and given "3".
  if (args.size() < spec->min_args || args.size() > spec->max_args) {
    const std::string expected =
        spec->min_args == spec->max_args
            ? std::to_string(spec->min_args)
            : std::to_string(spec->min_args) + " to " + std::to_string(spec->max_args);
    return std::unexpected(error_at(token_, "Invalid filter arguments",
                                    {{"filter", std::string(spec->name)},
                                     {"expected", expected},
                                     {"given", std::to_string(args.size())}}));
  }
  return FilterCall{spec, scope_.arena().copy(args), allow_false};
}

// Filters are read while a '|' follows; any other token left over makes end() fail.
std::expected<Pipeline, Error> ExpressionParser::pipeline() {
  VT_ASSIGN_OR_RETURN(const Expr* head, value());
  std::vector<FilterCall> filters;
  while (lexer_.peek().kind == Kind::Pipe) {
    lexer_.next();
    VT_ASSIGN_OR_RETURN(const FilterCall call, filter());
    filters.push_back(call);
  }
  VT_TRY(end());
  return Pipeline{head, scope_.arena().copy(filters)};
}

// Terms are stored flat, each carrying the join word that followed it; no grouping is built here.
std::expected<Condition, Error> ExpressionParser::condition() {
  std::vector<Comparison> terms;
  while (true) {
    VT_ASSIGN_OR_RETURN(const Expr* left, value());
    // A term with no operator is a truth test. The last term keeps the default And, which is
    // unused.
    Comparison term{Comparison::Op::Truth, Comparison::Join::And, left, nullptr};
    // `contains` arrives as a Name token, not a Comparison token, so it is checked by word.
    if (lexer_.peek().kind == Kind::Comparison || at_name("contains")) {
      term.op = comparison_op(lexer_.next().text);
      VT_ASSIGN_OR_RETURN(term.right, value());
    }
    const bool joined = at_name("and") || at_name("or");
    if (joined) {
      term.join = lexer_.next().text == "and" ? Comparison::Join::And : Comparison::Join::Or;
    }
    terms.push_back(term);
    if (!joined) {
      break;
    }
  }
  VT_TRY(end());
  return Condition{scope_.arena().copy(terms)};
}

}  // namespace vt::liquid
