// Block-level parsing: turns the token list into the node tree.
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>

#include "liquid/expression_parser.h"
#include "liquid/lexer.h"
#include "liquid/program.h"
#include "liquid/text.h"
#include "util/try.h"

namespace vt::liquid {

namespace {

using MKind = MarkupToken::Kind;

// Tags that only continue or end a block; met anywhere else they are misplaced.
constexpr std::string_view kClauseTags[] = {
    "else",   "elsif",       "when",       "endif",        "endunless",  "endcase",
    "endfor", "endtablerow", "endcapture", "endifchanged", "endcomment", "endraw"};

// Only chooses which error message an unhandled tag gets.
bool is_clause_tag(std::string_view name) {
  return std::find(std::begin(kClauseTags), std::end(kClauseTags), name) != std::end(kClauseTags);
}

// An empty body counts as blank.
bool is_blank(Block body) {
  return std::all_of(body.begin(), body.end(), [](const Node* node) { return node->blank; });
}

// Walks the token list once, with next_ as the cursor. Block tags recurse through parse_body, so
// nesting in the template becomes nesting of calls, bounded by kMaxNesting.
class BlockParser {
 public:
  // scope_ works on the program's arena and slot_names, so every slot named while parsing becomes
  // one of the program's render slots.
  BlockParser(const std::vector<Token>& tokens, Program& program)
      : tokens_(tokens), program_(program), scope_(program.arena, program.slot_names) {}

  std::expected<Block, Error> parse_root();

 private:
  // Parses nodes until one of the tags in `ends`, which is consumed and returned; `opener` is the
  // tag that began the block (null for the root, which ends with the tokens).
  std::expected<const Token*, Error> parse_body(Block& body, const Token* opener,
                                                std::initializer_list<std::string_view> ends);
  std::expected<const Node*, Error> parse_tag(const Token& token);
  std::expected<const Node*, Error> parse_if(const Token& token, Node::Kind kind);
  std::expected<const Node*, Error> parse_case(const Token& token);
  std::expected<const Node*, Error> parse_loop(const Token& token, Node::Kind kind);
  std::expected<const Node*, Error> parse_cycle(const Token& token);
  std::expected<void, Error> skip_comment(const Token& opener);

  std::expected<const Node*, Error> output(const Token& token) {
    ExpressionParser parser(token, token.markup, scope_);
    // The whole markup of an output or echo must form one pipeline.
    VT_ASSIGN_OR_RETURN(const Pipeline pipeline, parser.pipeline());
    return make<OutputNode>(Node::Kind::Output, token, pipeline);
  }

  template <class T, class... Fields>
  const Node* make(Node::Kind kind, const Token& token, Fields&&... fields) {
    return make_blank<T>(false, kind, token, std::forward<Fields>(fields)...);
  }
  template <class T, class... Fields>
  const Node* make_blank(bool blank, Node::Kind kind, const Token& token, Fields&&... fields) {
    // The header {kind, source, blank} comes first, then the node's own fields in order. The
    // token's source text becomes the node's trace.
    return program_.arena.make<T>(T{{kind, token.source, blank}, std::forward<Fields>(fields)...});
  }

  // The blank rule: a block whose bodies are all blank writes nothing, so their texts (white
  // space) are dropped. Returns whether the block is blank.
  template <class Clause>
  bool drop_texts_if_blank(std::vector<Clause>& clauses, Block& otherwise) {
    // Example: `{% if x %}\n  {% assign y = 1 %}\n{% endif %}` has only whitespace texts and an
    // assign, so its newlines are dropped and the whole if is blank.
    const bool blank =
        is_blank(otherwise) && std::all_of(clauses.begin(), clauses.end(),
                                           [](const Clause& c) { return is_blank(c.body); });
    if (blank) {
      for (Clause& clause : clauses) {
        clause.body = without_texts(clause.body);
      }
      otherwise = without_texts(otherwise);
    }
    return blank;
  }
  bool drop_texts_if_blank(Block& body, Block& otherwise) {
    const bool blank = is_blank(body) && is_blank(otherwise);
    if (blank) {
      body = without_texts(body);
      otherwise = without_texts(otherwise);
    }
    return blank;
  }
  // Returns the same block without copying when there are no texts to drop.
  Block without_texts(Block body) {
    if (std::none_of(body.begin(), body.end(),
                     [](const Node* node) { return node->kind == Node::Kind::Text; })) {
      return body;
    }
    std::vector<const Node*> kept;
    std::copy_if(body.begin(), body.end(), std::back_inserter(kept),
                 [](const Node* node) { return node->kind != Node::Kind::Text; });
    // `kept` is local, so the survivors are copied into the arena.
    return program_.arena.copy(kept);
  }

  // Fails unless the tag has no markup.
  std::expected<void, Error> no_markup(const Token& token) {
    ExpressionParser parser(token, token.markup, scope_);
    return parser.end();
  }

  const std::vector<Token>& tokens_;
  Program& program_;
  ParseScope scope_;
  // depth_ counts the blocks currently open, not counting the root.
  std::size_t next_ = 0;
  std::size_t depth_ = 0;
  // Nodes of the blocks being parsed, innermost last; each block copies its own tail out.
  std::vector<const Node*> pending_;
};

std::expected<Block, Error> BlockParser::parse_root() {
  Block root;
  // The root has no end tags, so it runs to the last token. An end tag with no opener reaches
  // parse_tag and fails there as an unexpected tag.
  VT_TRY(parse_body(root, nullptr, {}));
  return root;
}

std::expected<const Token*, Error> BlockParser::parse_body(
    Block& body, const Token* opener, std::initializer_list<std::string_view> ends) {
  // Only bodies with an opener add to the depth. The check happens before any of the block's
  // tokens are read.
  if (opener != nullptr && ++depth_ > kMaxNesting) {
    return std::unexpected(
        error_at(*opener, "Blocks nested too deeply", {{"limit", std::to_string(kMaxNesting)}}));
  }
  // pending_ is shared by all nested bodies. This body's nodes sit after `mark`, and each inner
  // body truncates back to its own mark before returning, so the nodes of different blocks never
  // mix.
  const std::size_t mark = pending_.size();
  const Token* end = nullptr;
  while (next_ < tokens_.size()) {
    const Token& token = tokens_[next_++];
    if (token.kind == Token::Kind::Text) {
      pending_.push_back(make_blank<TextNode>(is_all_whitespace(token.markup), Node::Kind::Text,
                                              token, token.markup));
      continue;
    }
    if (token.kind == Token::Kind::Output) {
      VT_ASSIGN_OR_RETURN(const Node* node, output(token));
      pending_.push_back(node);
      continue;
    }
    // The end tag is handed back to the caller, which branches on its name. Only end* tags are
    // checked for empty markup here; the markup of else, elsif and when is checked by the caller.
    if (std::find(ends.begin(), ends.end(), token.name) != ends.end()) {
      if (token.name.starts_with("end")) {
        VT_TRY(no_markup(token));
      }
      end = &token;
      break;
    }
    // Comments are checked after `ends`, so a comment tag always starts a skipped region.
    if (token.name == "comment") {
      VT_TRY(skip_comment(token));
      continue;
    }
    VT_ASSIGN_OR_RETURN(const Node* node, parse_tag(token));
    pending_.push_back(node);
  }
  // The tokens ran out before an end tag was seen. For the root, this is the normal way to finish.
  if (end == nullptr && opener != nullptr) {
    return std::unexpected(
        error_at(*opener, "Unclosed block", {{"expected", "end" + std::string(opener->name)}}));
  }
  body = program_.arena.copy(std::span<const Node* const>(pending_).subspan(mark));
  pending_.resize(mark);
  // The depth is lowered only on this path. Any error ends the whole parse, so the count does not
  // need restoring.
  if (opener != nullptr) {
    --depth_;
  }
  return end;
}

std::expected<void, Error> BlockParser::skip_comment(const Token& opener) {
  // Comments nest: in `{% comment %}{% comment %}{% endcomment %}x{% endcomment %}` everything up
  // to the second endcomment is skipped.
  std::size_t open = 1;
  while (next_ < tokens_.size()) {
    const Token& token = tokens_[next_++];
    // Text and output tokens inside a comment are never parsed, so invalid markup there is no
    // error.
    if (token.kind != Token::Kind::Tag) {
      continue;
    }
    if (token.name == "comment") {
      ++open;
    } else if (token.name == "endcomment" && --open == 0) {
      return {};
    }
  }
  return std::unexpected(error_at(opener, "Unclosed block", {{"expected", "endcomment"}}));
}

std::expected<const Node*, Error> BlockParser::parse_tag(const Token& token) {
  const std::string_view name = token.name;
  if (name == "if") {
    return parse_if(token, Node::Kind::If);
  }
  if (name == "unless") {
    return parse_if(token, Node::Kind::Unless);
  }
  if (name == "for") {
    return parse_loop(token, Node::Kind::For);
  }
  if (name == "tablerow") {
    return parse_loop(token, Node::Kind::Tablerow);
  }
  if (name == "case") {
    return parse_case(token);
  }
  if (name == "cycle") {
    return parse_cycle(token);
  }
  if (name == "echo") {
    return output(token);
  }
  if (name == "assign") {
    ExpressionParser parser(token, token.markup, scope_);
    VT_ASSIGN_OR_RETURN(const std::string_view target, parser.name());
    VT_TRY(parser.expect(MKind::Assign, "'='"));
    VT_ASSIGN_OR_RETURN(const Pipeline pipeline, parser.pipeline());
    // Marked blank because assigning writes nothing.
    return make_blank<AssignNode>(true, Node::Kind::Assign, token, scope_.slot(target), pipeline);
  }
  if (name == "capture" || name == "increment" || name == "decrement") {
    ExpressionParser parser(token, token.markup, scope_);
    VT_ASSIGN_OR_RETURN(const std::string_view target, parser.name());
    VT_TRY(parser.end());
    // increment and decrement write the counter's value, so they are not blank.
    if (name != "capture") {
      return make<CounterNode>(name == "increment" ? Node::Kind::Increment : Node::Kind::Decrement,
                               token, scope_.slot(target));
    }
    Block body;
    VT_TRY(parse_body(body, &token, {"endcapture"}));
    // Writes nothing; what it stores keeps its white space.
    return make_blank<CaptureNode>(true, Node::Kind::Capture, token, scope_.slot(target), body);
  }
  if (name == "ifchanged") {
    VT_TRY(no_markup(token));
    Block body;
    VT_TRY(parse_body(body, &token, {"endifchanged"}));
    Block none;
    const bool blank = drop_texts_if_blank(body, none);
    return make_blank<BodyNode>(blank, Node::Kind::Ifchanged, token, body);
  }
  if (name == "break" || name == "continue") {
    VT_TRY(no_markup(token));
    // The parser does not check that these stand inside a loop. The renderer passes their Flow
    // upward.
    return program_.arena.make<Node>(
        Node{name == "break" ? Node::Kind::Break : Node::Kind::Continue, token.source, true});
  }
  if (name == "include" || name == "render") {
    // Only the first token of the markup is kept as the partial's name, and the rest is ignored.
    // For a quoted name, that is the text between the quotes.
    MarkupLexer lexer(token.markup);
    return make<PartialNode>(Node::Kind::Partial, token, lexer.peek().text);
  }
  if (is_clause_tag(name)) {
    return std::unexpected(error_at(token, "Unexpected tag", {{"tag", std::string(name)}}));
  }
  return std::unexpected(error_at(token, "Unknown tag", {{"tag", std::string(name)}}));
}

std::expected<const Node*, Error> BlockParser::parse_if(const Token& token, Node::Kind kind) {
  // Each branch body ends at elsif, else or the end tag, and elsif repeats the loop. The else body
  // ends only at the end tag, so an elsif after else reaches parse_tag and fails as an unexpected
  // tag.
  const std::string end_name = kind == Node::Kind::If ? "endif" : "endunless";
  std::vector<Branch> branches;
  Block otherwise;
  const Token* clause = &token;
  while (true) {
    ExpressionParser parser(*clause, clause->markup, scope_);
    VT_ASSIGN_OR_RETURN(const Condition condition, parser.condition());
    Block body;
    // The opener passed is always the if or unless token, so an unclosed elsif is reported at the
    // tag that began the block.
    VT_ASSIGN_OR_RETURN(const Token* end, parse_body(body, &token, {"elsif", "else", end_name}));
    branches.push_back({clause->source, condition, body});
    clause = end;
    if (clause->name != "elsif") {
      break;
    }
  }
  if (clause->name == "else") {
    VT_TRY(no_markup(*clause));
    VT_TRY(parse_body(otherwise, &token, {end_name}));
  }
  const bool blank = drop_texts_if_blank(branches, otherwise);
  return make_blank<IfNode>(blank, kind, token, program_.arena.copy(branches), otherwise);
}

std::expected<const Node*, Error> BlockParser::parse_case(const Token& token) {
  ExpressionParser parser(token, token.markup, scope_);
  VT_ASSIGN_OR_RETURN(const Expr* subject, parser.value());
  VT_TRY(parser.end());
  // What stands between `case` and the first `when` is never rendered.
  Block ignored;
  VT_ASSIGN_OR_RETURN(const Token* clause,
                      parse_body(ignored, &token, {"when", "else", "endcase"}));
  std::vector<When> whens;
  Block otherwise;
  while (clause->name == "when") {
    const std::string_view when_trace = clause->source;
    ExpressionParser values_parser(*clause, clause->markup, scope_);
    std::vector<const Expr*> values;
    // Values may be separated by commas or by `or`, so `when 1, 2 or 3` gives three values.
    do {
      VT_ASSIGN_OR_RETURN(const Expr* value, values_parser.value());
      values.push_back(value);
    } while ((values_parser.lexer().peek().kind == MKind::Comma || values_parser.at_name("or")) &&
             (values_parser.lexer().next(), true));
    VT_TRY(values_parser.end());
    Block body;
    VT_ASSIGN_OR_RETURN(clause, parse_body(body, &token, {"when", "else", "endcase"}));
    whens.push_back({when_trace, program_.arena.copy(values), body});
  }
  if (clause->name == "else") {
    VT_TRY(no_markup(*clause));
    VT_TRY(parse_body(otherwise, &token, {"endcase"}));
  }
  // Only the when and else bodies count; the ignored stretch plays no part.
  const bool blank = drop_texts_if_blank(whens, otherwise);
  return make_blank<CaseNode>(blank, Node::Kind::Case, token, subject, program_.arena.copy(whens),
                              otherwise);
}

std::expected<const Node*, Error> BlockParser::parse_loop(const Token& token, Node::Kind kind) {
  const bool is_for = kind == Node::Kind::For;
  ExpressionParser parser(token, token.markup, scope_);
  VT_ASSIGN_OR_RETURN(const std::string_view variable, parser.name());
  // `in` is a plain name token, so it is matched by its text.
  if (!parser.at_name("in")) {
    return std::unexpected(parser.unexpected("'in'"));
  }
  parser.lexer().next();
  VT_ASSIGN_OR_RETURN(const Expr* collection, parser.value());
  const Expr* limit = nullptr;
  const Expr* offset = nullptr;
  const Expr* cols = nullptr;
  bool reversed = false;
  bool offset_continue = false;
  // Options may come in any order, and the commas between them are optional, as in `limit: 2
  // reversed offset: 1`. The first name that is not an option ends the loop, and parser.end() then
  // rejects it.
  while (parser.lexer().peek().kind == MKind::Name) {
    const std::string_view word = parser.lexer().peek().text;
    if (is_for && word == "reversed") {
      parser.lexer().next();
      reversed = true;
      continue;
    }
    const Expr** slot = word == "limit"               ? &limit
                        : word == "offset"            ? &offset
                        : (!is_for && word == "cols") ? &cols
                                                      : nullptr;
    if (slot == nullptr) {
      break;
    }
    parser.lexer().next();
    VT_TRY(parser.expect(MKind::Colon, "':'"));
    if (is_for && slot == &offset && parser.at_name("continue")) {
      parser.lexer().next();
      offset_continue = true;
      // Marks the whole program, so that every for loop records where it stops during rendering.
      program_.continues_loops = true;
      continue;
    }
    // If an option is given twice, the later one wins.
    VT_ASSIGN_OR_RETURN(*slot, parser.value());
    if (parser.lexer().peek().kind == MKind::Comma) {
      parser.lexer().next();
    }
  }
  VT_TRY(parser.end());
  const std::string end_name = is_for ? "endfor" : "endtablerow";
  Block body;
  Block otherwise;
  VT_ASSIGN_OR_RETURN(const Token* end, is_for ? parse_body(body, &token, {"else", end_name})
                                               : parse_body(body, &token, {end_name}));
  if (end->name == "else") {
    VT_TRY(no_markup(*end));
    VT_TRY(parse_body(otherwise, &token, {end_name}));
  }
  // A table writes its markup around its body, blank or not.
  const bool blank_bodies = drop_texts_if_blank(body, otherwise);
  // A tablerow is never blank, even with blank bodies.
  return make_blank<LoopNode>(is_for && blank_bodies, kind, token, scope_.slot(variable),
                              scope_.slot(is_for ? "forloop" : "tablerowloop"), variable,
                              collection, limit, offset, offset_continue, cols, reversed, body,
                              otherwise);
}

// `cycle "g": "a", "b"` has the group "g" and the values a and b. Without a group, values_start
// stays 0, so values_text is the whole markup.
std::expected<const Node*, Error> BlockParser::parse_cycle(const Token& token) {
  ExpressionParser parser(token, token.markup, scope_);
  const Expr* group = nullptr;
  std::size_t values_start = 0;
  std::vector<const Expr*> values;
  do {
    VT_ASSIGN_OR_RETURN(const Expr* value, parser.value());
    // Only the first value, followed by a colon, can be taken as the group.
    if (values.empty() && group == nullptr && parser.lexer().peek().kind == MKind::Colon) {
      parser.lexer().next();
      group = value;
      values_start = parser.lexer().peek().offset;
      VT_ASSIGN_OR_RETURN(value, parser.value());
    }
    values.push_back(value);
  } while (parser.lexer().peek().kind == MKind::Comma && (parser.lexer().next(), true));
  // This text keys the cycle's position when there is no group, so identical cycle tags share one
  // counter.
  const std::string_view values_text = parser.lexer().since(values_start);
  VT_TRY(parser.end());
  return make<CycleNode>(Node::Kind::Cycle, token, group, values_text, program_.arena.copy(values));
}

}  // namespace

std::expected<std::unique_ptr<Program>, Error> parse_program(std::string_view source) {
  auto program = std::make_unique<Program>();
  // The tokens and nodes view this copy, so they stay valid for as long as the Program lives.
  program->source.assign(source);
  VT_ASSIGN_OR_RETURN(const std::vector<Token> tokens, tokenize(program->source));
  BlockParser parser(tokens, *program);
  VT_ASSIGN_OR_RETURN(program->root, parser.parse_root());
  return program;
}

}  // namespace vt::liquid
