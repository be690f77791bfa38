/*
 * Compiles template text in one pass: a recursive-descent parser reads the lexer's tokens and
 * writes stack-machine instructions, constants, call sites, data texts and macro definitions
 * directly into the Program. Jumps are emitted first and patched later with offsets relative to
 * their own position. Code whose source order differs from its run order (the value of an inline
 * `if`, the filter chain of a capture block, the call of a call block) is moved into place with
 * std::rotate. Stacks of loop and macro contexts decide how `break`, `continue` and macro
 * signatures compile, enter and leave bound the nesting depth, and compile() returns the finished
 * program or the first error.
 */
#include "jinja/compiler.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

#include "jinja/int128.h"
#include "jinja/lexer.h"
#include "jinja/string_literal.h"
#include "json/name_interner.h"
#include "util/try.h"

namespace vt::jinja {

namespace {

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

class Compiler {
 public:
  // Reserves one instruction per token as a first estimate. The four names are interned up front
  // so intern can compare ids against them, and the default Value() becomes a constant whose index
  // later serves an inline `if` without `else`.
  Compiler(Program& program, std::vector<Token> tokens)
      : p_(program), tokens_(std::move(tokens)), names_(program.names) {
    p_.code.reserve(tokens_.size());
    p_.name_loop = names_.intern("loop");
    p_.name_varargs = names_.intern("varargs");
    p_.name_kwargs = names_.intern("kwargs");
    p_.name_caller = names_.intern("caller");
    undefined_constant_ = add_constant(Value());
  }

  // At the top level parse_body has no end tags and returns only at End, after which Op::End
  // closes the code.
  Status run() {
    VT_TRY(parse_body({}));
    emit(Op::End);
    return {};
  }

 private:
  struct LoopContext {
    std::uint32_t continue_target;
    int scope_depth;
    std::vector<std::size_t> breaks;
  };

  struct MacroContext {
    bool uses_varargs = false;
    bool uses_kwargs = false;
    bool uses_caller = false;
  };

  // ---- tokens ----

  // The token list ends with two End tokens and reading never moves past the first, so looking
  // one token ahead needs no bounds check.
  const Token& peek(std::size_t ahead = 0) const { return tokens_[pos_ + ahead]; }
  // Reading stops at the End token: once there, next returns it again without moving, so callers
  // may keep calling peek and next at the end of input.
  const Token& next() {
    const Token& token = tokens_[pos_];
    if (token.kind != TokenKind::End) {
      ++pos_;
    }
    return token;
  }
  bool at_op(std::string_view op, std::size_t ahead = 0) const {
    // Compares the length, then the first character and, for a two-character operator, the second.
    const Token& token = peek(ahead);
    return token.kind == TokenKind::Operator && token.text.size() == op.size() &&
           token.text[0] == op[0] && (op.size() == 1 || token.text[1] == op[1]);
  }
  bool at_name(std::string_view name, std::size_t ahead = 0) const {
    const Token& token = peek(ahead);
    return token.kind == TokenKind::Name && token.text.size() == name.size() && token.text == name;
  }
  bool at_keyword(Reserved keyword, std::size_t ahead = 0) const {
    return peek(ahead).keyword == keyword;
  }
  bool skip_keyword(Reserved keyword) {
    if (at_keyword(keyword)) {
      next();
      return true;
    }
    return false;
  }
  bool skip_op(std::string_view op) {
    if (at_op(op)) {
      next();
      return true;
    }
    return false;
  }
  bool skip_name(std::string_view name) {
    if (at_name(name)) {
      next();
      return true;
    }
    return false;
  }

  // A syntax error at the current token. Where the lexer stopped, its error is the one: the
  // parser meets it in the text's order, so every error before it has been reported already.
  Error syntax_error(std::string detail) const {
    const Token& token = peek();
    if (token.kind == TokenKind::Error) {
      return syntax_error_at(token.line, std::string(token.text));
    }
    return syntax_error_at(token.line, std::move(detail));
  }
  // A syntax error about what has been read already, whatever follows it.
  Error syntax_error_at(std::uint32_t line, std::string detail) const {
    Error error(ErrorKind::SyntaxError, std::move(detail));
    error.set_location(p_.name, line);
    return error;
  }

  // Tokens whose text varies are named by their kind, anything else by its own text in backticks.
  static std::string describe(const Token& token) {
    switch (token.kind) {
      case TokenKind::Data:
        return "template data";
      case TokenKind::VariableBegin:
        return "start of variable block";
      case TokenKind::VariableEnd:
        return "end of variable block";
      case TokenKind::BlockBegin:
        return "start of block";
      case TokenKind::BlockEnd:
        return "end of block";
      case TokenKind::String:
        return "string";
      case TokenKind::Integer:
      case TokenKind::Float:
        return "number";
      case TokenKind::End:
        return "end of input";
      default:
        return "`" + std::string(token.text) + "`";
    }
  }

  // Example: reading `%}` where `)` was wanted gives "unexpected end of block, expected `)`".
  Error unexpected(std::string_view expected) const {
    return syntax_error("unexpected " + describe(peek()) + ", expected " + std::string(expected));
  }

  Status expect_op(std::string_view op) {
    if (!skip_op(op)) {
      return std::unexpected(unexpected("`" + std::string(op) + "`"));
    }
    return {};
  }
  Result<std::string_view> expect_identifier() {
    if (peek().kind != TokenKind::Name) {
      return std::unexpected(unexpected("identifier"));
    }
    return next().text;
  }
  Status expect_block_end() {
    if (peek().kind != TokenKind::BlockEnd) {
      return std::unexpected(unexpected("end of block"));
    }
    next();
    return {};
  }

  // Each construct that can nest calls enter before recursing and leave after, so depth_ counts
  // open levels; one more than kMaxSourceNesting fails at the current line instead of recursing
  // deeper.
  Status enter() {
    if (++depth_ > kMaxSourceNesting) {
      return std::unexpected(
          syntax_error_at(peek().line, "template exceeds maximum recursion limits"));
    }
    return {};
  }
  void leave() { --depth_; }

  // ---- code ----

  std::size_t here() const { return p_.code.size(); }
  // Every instruction records the line of the last token read; the returned index is what patch
  // and the jump helpers rewrite later.
  std::size_t emit(Op op, std::uint32_t a = 0, std::int32_t b = 0) {
    p_.code.push_back({op, a, b, line_of_current()});
    return p_.code.size() - 1;
  }
  // The line of the last token read.
  std::uint32_t line_of_current() const { return tokens_[pos_ == 0 ? 0 : pos_ - 1].line; }
  // Points the jump at `at` to the next instruction to be written.
  void patch(std::size_t at) { p_.code[at].b = static_cast<std::int32_t>(here() - at); }
  // `b` holds an offset relative to the jump itself; example: target 10 with the jump written at
  // 15 stores -5.
  void emit_jump_back(Op op, std::size_t target) {
    emit(op, 0, static_cast<std::int32_t>(target) - static_cast<std::int32_t>(here()));
  }
  // Moves the instructions [start, end) to the end of the code.
  void move_to_end(std::size_t start, std::size_t end) {
    // The moved block keeps its order and what followed it shifts down. Example: with 9
    // instructions, moving [4, 6) puts old 6..8 at 4..6 and old 4, 5 at 7, 8. Offsets are
    // relative, so jumps inside the moved block still reach the same instructions.
    std::rotate(p_.code.begin() + static_cast<std::ptrdiff_t>(start),
                p_.code.begin() + static_cast<std::ptrdiff_t>(end), p_.code.end());
  }
  std::uint32_t add_constant(Value value) {
    p_.constants.push_back(std::move(value));
    return static_cast<std::uint32_t>(p_.constants.size() - 1);
  }
  // While a macro body compiles, any use of varargs, kwargs or caller in it marks the innermost
  // macro, and parse_macro_def turns the marks into takes_varargs, takes_kwargs and takes_caller.
  std::uint32_t intern(std::string_view name) {
    const std::uint32_t id = names_.intern(name);
    if (!macros_.empty()) {
      MacroContext& macro = macros_.back();
      macro.uses_varargs |= id == p_.name_varargs;
      macro.uses_kwargs |= id == p_.name_kwargs;
      macro.uses_caller |= id == p_.name_caller;
    }
    return id;
  }
  // Inside an escaping `autoescape` block printing escapes, and what is captured or returned by
  // a macro there is marked safe, so it is not escaped twice.
  std::uint32_t escape_flag() const { return autoescape_ ? 1 : 0; }

  // Each call site records the escaping setting in force where the call was written.
  std::uint32_t add_call(CallSite call) {
    call.marks_safe = autoescape_;
    p_.calls.push_back(std::move(call));
    return static_cast<std::uint32_t>(p_.calls.size() - 1);
  }

  // ---- statements ----

  // Compiles template content until one of `end_tags` opens a block tag; returns that tag's
  // name, consumed, with the rest of its tag still to be read. At the top level (no end tags) it
  // runs to the end of the source.
  Result<std::string_view> parse_body(std::initializer_list<std::string_view> end_tags) {
    // Data becomes EmitData with an index into p_.data; `{{ ... }}` becomes the expression's code
    // followed by Print with the current escape flag; a block tag either ends this body or
    // compiles as a statement.
    while (true) {
      const Token& token = peek();
      switch (token.kind) {
        case TokenKind::Data:
          p_.data.push_back(token.text);
          emit(Op::EmitData, static_cast<std::uint32_t>(p_.data.size() - 1));
          next();
          break;
        case TokenKind::VariableBegin:
          next();
          VT_TRY(parse_tuple(true));
          emit(Op::Print, escape_flag());
          if (peek().kind != TokenKind::VariableEnd) {
            return std::unexpected(unexpected("end of variable block"));
          }
          next();
          break;
        case TokenKind::BlockBegin: {
          next();
          if (peek().kind != TokenKind::Name) {
            return std::unexpected(unexpected("statement"));
          }
          const std::string_view tag = peek().text;
          // The end tag is consumed only when it matches; an unmatched name goes on to dispatch,
          // where an unknown tag is an error.
          for (const std::string_view end : end_tags) {
            if (tag == end) {
              next();
              return tag;
            }
          }
          VT_TRY(parse_statement());
          break;
        }
        case TokenKind::End:
          // The last tag of the list is the one named, so for {"elif", "else", "endif"} the
          // message asks for `endif`.
          if (end_tags.size() != 0) {
            return std::unexpected(syntax_error("unexpected end of input, expected `" +
                                                std::string(*(end_tags.end() - 1)) + "`"));
          }
          return std::string_view();
        default:
          return std::unexpected(unexpected("template data or a tag"));
      }
    }
  }

  // Every statement adds one nesting level, so deeply nested blocks meet the same limit as deep
  // expressions.
  Status parse_statement() {
    VT_TRY(enter());
    Status status = dispatch_statement(next().text);
    leave();
    return status;
  }

  // Each statement tag and the function that compiles the rest of its tag and its body.
  struct Statement {
    std::string_view tag;
    Status (*compile)(Compiler&);
  };

  Status dispatch_statement(std::string_view tag) {
    static constexpr Statement kStatements[] = {
        {"if", [](Compiler& c) { return c.parse_if(); }},
        {"for", [](Compiler& c) { return c.parse_for(); }},
        {"set", [](Compiler& c) { return c.parse_set(); }},
        {"macro", [](Compiler& c) { return c.parse_macro(); }},
        {"call", [](Compiler& c) { return c.parse_call_block(); }},
        {"filter", [](Compiler& c) { return c.parse_filter_block(); }},
        {"with", [](Compiler& c) { return c.parse_with(); }},
        {"break", [](Compiler& c) { return c.parse_loop_jump(true); }},
        {"continue", [](Compiler& c) { return c.parse_loop_jump(false); }},
        {"autoescape", [](Compiler& c) { return c.parse_autoescape(); }},
        {"block", [](Compiler& c) { return c.parse_block(); }},
        {"extends", [](Compiler& c) { return c.parse_extends(); }},
        {"include", [](Compiler& c) { return c.parse_include(); }},
        {"import", [](Compiler& c) { return c.parse_import(false); }},
        {"from", [](Compiler& c) { return c.parse_import(true); }},
    };
    // The tag was consumed by parse_statement; with no match the position steps back so the error
    // is reported at the tag itself.
    for (const Statement& statement : kStatements) {
      if (statement.tag == tag) {
        return statement.compile(*this);
      }
    }
    --pos_;
    return std::unexpected(syntax_error("unknown statement " + std::string(tag)));
  }

  // The conditions of `if` and `elif` take no inline `if` of their own.
  Status parse_if() {
    VT_TRY(parse_expression(false));
    VT_TRY(expect_block_end());
    // Layout of `{% if a %}X{% elif b %}Y{% else %}Z{% endif %}`: a, JumpIfFalse to L1, X, Jump to
    // end, L1: b, JumpIfFalse to L2, Y, Jump to end, L2: Z, end. Each false-jump is patched when
    // the next branch starts, and every end jump when the statement closes.
    std::size_t skip = emit(Op::JumpIfFalse);
    std::vector<std::size_t> ends;
    VT_ASSIGN_OR_RETURN(std::string_view tag, parse_body({"elif", "else", "endif"}));
    while (tag == "elif") {
      ends.push_back(emit(Op::Jump));
      patch(skip);
      VT_TRY(parse_expression(false));
      VT_TRY(expect_block_end());
      skip = emit(Op::JumpIfFalse);
      VT_ASSIGN_OR_RETURN(tag, parse_body({"elif", "else", "endif"}));
    }
    if (tag == "else") {
      ends.push_back(emit(Op::Jump));
      patch(skip);
      // SIZE_MAX records that the last false-jump already points at the else branch, so it is not
      // patched again after endif.
      skip = SIZE_MAX;
      VT_TRY(expect_block_end());
      VT_TRY(parse_body({"endif"}));
    }
    VT_TRY(expect_block_end());
    if (skip != SIZE_MAX) {
      patch(skip);
    }
    for (const std::size_t end : ends) {
      patch(end);
    }
    return {};
  }

  // What `for`, `set` and `with` assign to: a name, or a tuple of targets. A tuple is written
  // with commas, in parentheses or not; a parenthesised target without a comma is that target,
  // so `(a)` is the name a and `(a,)` a tuple of one.
  struct Target {
    std::uint32_t name = 0;
    bool tuple = false;
    std::vector<Target> items;
  };

  // The one rule for assignment targets: targets separated by commas, without a trailing comma
  // outside parentheses.
  Result<Target> parse_assign_target() {
    // `a, b` makes a tuple, and a trailing comma outside parentheses fails because another target
    // is then required.
    VT_ASSIGN_OR_RETURN(Target first, parse_target_atom());
    if (!at_op(",")) {
      return first;
    }
    Target tuple{0, true, {}};
    tuple.items.push_back(std::move(first));
    while (skip_op(",")) {
      VT_ASSIGN_OR_RETURN(Target item, parse_target_atom());
      tuple.items.push_back(std::move(item));
    }
    return tuple;
  }

  Result<Target> parse_target_atom() {
    if (!skip_op("(")) {
      VT_ASSIGN_OR_RETURN(const std::string_view name, expect_identifier());
      return Target{intern(name), false, {}};
    }
    VT_TRY(enter());
    Result<Target> inner = parse_parenthesised_target();
    leave();
    return inner;
  }

  // `(a)` returns a itself, `(a,)` a tuple of one, and `(a, b,)` accepts the trailing comma.
  Result<Target> parse_parenthesised_target() {
    VT_ASSIGN_OR_RETURN(Target first, parse_target_atom());
    if (skip_op(")")) {
      return first;
    }
    Target tuple{0, true, {}};
    tuple.items.push_back(std::move(first));
    while (skip_op(",")) {
      if (at_op(")")) {
        break;
      }
      VT_ASSIGN_OR_RETURN(Target item, parse_target_atom());
      tuple.items.push_back(std::move(item));
    }
    VT_TRY(expect_op(")"));
    return tuple;
  }

  // Stores the value on top of the stack into the target, unpacking tuples: an unpacked
  // sequence leaves its first item on top, for the first part of the tuple.
  void store_target(const Target& target) {
    // Example: `a, (b, c)` compiles to Unpack 2, StoreName a, Unpack 2, StoreName b, StoreName c,
    // storing depth first in source order.
    if (!target.tuple) {
      emit(Op::StoreName, target.name);
      return;
    }
    emit(Op::Unpack, static_cast<std::uint32_t>(target.items.size()));
    for (const Target& item : target.items) {
      store_target(item);
    }
  }

  Status parse_for() {
    VT_ASSIGN_OR_RETURN(const Target target, parse_assign_target());
    if (!skip_keyword(Reserved::In)) {
      return std::unexpected(unexpected("`in`"));
    }
    VT_TRY(parse_tuple(false));
    // `entry` is where the iterable's code ends; LoopBegin later records the offset back to it.
    const std::size_t entry = here();
    // With an inline `if` the items are filtered first: each one is stored into the target inside
    // a scope of its own, the condition runs and FilterKeep keeps it, and when FilterNext finds no
    // more items its jump, patched just below, lands on FilterEnd.
    if (skip_keyword(Reserved::If)) {
      emit(Op::PushScope);
      emit(Op::FilterBegin);
      const std::size_t head = here();
      const std::size_t exhausted = emit(Op::FilterNext);
      store_target(target);
      VT_TRY(parse_expression(true));
      emit(Op::FilterKeep);
      emit_jump_back(Op::Jump, head);
      patch(exhausted);
      emit(Op::FilterEnd);
      emit(Op::PopScope);
    }
    const bool recursive = skip_name("recursive");
    VT_TRY(expect_block_end());
    // The offset back to `entry` is 0 without a filter, since LoopBegin is then written at
    // `entry`, and negative with one, reaching back to the filter code.
    emit(Op::LoopBegin, recursive ? 1 : 0,
         static_cast<std::int32_t>(entry) - static_cast<std::int32_t>(here()));
    const std::size_t head = here();
    const std::size_t exhausted = emit(Op::LoopNext);
    store_target(target);
    // The context gives `continue` its target (LoopNext at head), the scope depth to unwind to,
    // and a list for the jumps of `break`.
    loops_.push_back({static_cast<std::uint32_t>(head), scope_depth_, {}});
    auto tag = parse_body({"else", "endfor"});
    // The context is popped before the body's result is checked, so a failing body still leaves
    // loops_ as it found it.
    LoopContext loop = std::move(loops_.back());
    loops_.pop_back();
    VT_TRY(tag);
    emit_jump_back(Op::Jump, head);
    // Running out of items and every `break` both land on LoopEnd, whose own offset is patched
    // after the optional `else` body to the first instruction past it.
    patch(exhausted);
    for (const std::size_t jump : loop.breaks) {
      patch(jump);
    }
    const std::size_t end = emit(Op::LoopEnd);
    VT_TRY(expect_block_end());
    if (*tag == "else") {
      VT_TRY(parse_body({"endfor"}));
      VT_TRY(expect_block_end());
    }
    patch(end);
    // A recursive loop ends with LoopReturn, written after the point LoopEnd jumps to.
    if (recursive) {
      emit(Op::LoopReturn);
    }
    return {};
  }

  Status parse_loop_jump(bool is_break) {
    if (loops_.empty()) {
      // Stepping back puts the error at the `break` or `continue` tag.
      --pos_;
      return std::unexpected(syntax_error(std::string(is_break ? "'break'" : "'continue'") +
                                          " must be placed inside a loop"));
    }
    VT_TRY(expect_block_end());
    LoopContext& loop = loops_.back();
    // Scopes opened inside the loop body are popped before the jump; example: a break inside two
    // nested `with` blocks emits two PopScope, then the jump.
    for (int i = loop.scope_depth; i < scope_depth_; ++i) {
      emit(Op::PopScope);
    }
    if (is_break) {
      loop.breaks.push_back(emit(Op::Jump));
    } else {
      emit_jump_back(Op::Jump, loop.continue_target);
    }
    return {};
  }

  // Bodies that capture output or run as macros cannot be left with `break` or `continue`.
  template <class Fn>
  auto outside_loops(Fn&& compile_body) {
    // With loops_ empty, a `break` in such a body is reported as outside a loop even when the body
    // sits inside a for.
    std::vector<LoopContext> saved = std::move(loops_);
    loops_.clear();
    auto result = compile_body();
    loops_ = std::move(saved);
    return result;
  }

  Status parse_set() {
    // `set ns.attr = ...` assigns into a namespace.
    if (peek().kind == TokenKind::Name && at_op(".", 1)) {
      const std::uint32_t object = intern(next().text);
      next();
      VT_ASSIGN_OR_RETURN(const std::string_view attribute, expect_identifier());
      emit(Op::LoadName, object);
      const std::uint32_t attr = intern(attribute);
      VT_TRY(parse_set_value());
      emit(Op::StoreAttr, attr);
      return {};
    }
    VT_ASSIGN_OR_RETURN(const Target target, parse_assign_target());
    VT_TRY(parse_set_value());
    store_target(target);
    return {};
  }

  // The value of a `set`: `= expression %}`, or the block form `%}...{% endset %}` with an
  // optional filter chain after the target.
  Status parse_set_value() {
    if (skip_op("=")) {
      // `set x = a, b` stores the list that parse_tuple builds.
      VT_TRY(parse_tuple(true));
      return expect_block_end();
    }
    // The filter chain is compiled first, as it is written first, then moved after EndCapture so
    // it applies to the captured text. Example: `{% set x | upper %}hi{% endset %}` becomes
    // BeginCapture, EmitData, EndCapture, CallFilter upper, StoreName x.
    const std::size_t chain_start = here();
    if (skip_op("|")) {
      VT_TRY(parse_filter_chain());
    }
    const std::size_t chain_end = here();
    VT_TRY(expect_block_end());
    emit(Op::BeginCapture);
    VT_TRY(outside_loops([&] { return parse_body({"endset"}); }));
    VT_TRY(expect_block_end());
    emit(Op::EndCapture, escape_flag());
    move_to_end(chain_start, chain_end);
    return {};
  }

  // `name(args)|name...` applied to the value on top of the stack.
  Status parse_filter_chain() {
    do {
      VT_ASSIGN_OR_RETURN(const std::string_view name, expect_identifier());
      VT_TRY(parse_filter_call(name));
    } while (skip_op("|"));
    return {};
  }

  // The name of a filter or test, whose first word is read already: words joined by dots are one
  // name (`first.name`), which then names no filter.
  Result<std::string_view> parse_dotted_name(std::string_view first) {
    if (!at_op(".")) {
      return first;
    }
    // The joined name is kept in p_.decoded so the returned view refers to text the program holds.
    std::string name(first);
    while (skip_op(".")) {
      VT_ASSIGN_OR_RETURN(const std::string_view word, expect_identifier());
      name += '.';
      name += word;
    }
    return std::string_view(p_.decoded.emplace_back(std::move(name)));
  }

  Status parse_filter_call(std::string_view first) {
    CallSite call;
    VT_ASSIGN_OR_RETURN(call.name, parse_dotted_name(first));
    // A name with no registered filter leaves call.filter nullptr, and compilation goes on.
    call.filter = find_filter(call.name);
    if (at_op("(")) {
      VT_TRY(parse_call_arguments(call));
    }
    emit(Op::CallFilter, add_call(std::move(call)));
    return {};
  }

  // `(a, b=default, ...)` of a macro or call block, compiled as the prologue that fills in the
  // defaults of arguments not given.
  Status parse_macro_params(MacroDef& macro) {
    // Each default compiles as JumpIfBound over the default's code and its StoreName, so a default
    // expression runs only for an argument that was not given; params records each name and
    // whether it has a default.
    VT_TRY(expect_op("("));
    while (!skip_op(")")) {
      VT_ASSIGN_OR_RETURN(const std::string_view name, expect_identifier());
      const std::uint32_t id = intern(name);
      const bool has_default = skip_op("=");
      macro.params.push_back({id, has_default});
      if (has_default) {
        const std::size_t skip = emit(Op::JumpIfBound, id);
        VT_TRY(parse_expression(true));
        emit(Op::StoreName, id);
        patch(skip);
      }
      // A comma may also come right before the closing parenthesis, as in `(a, b,)`.
      if (!at_op(")")) {
        VT_TRY(expect_op(","));
      }
    }
    return {};
  }

  // Compiles a macro body up to `end_tag`; returns the macro's index.
  Result<std::uint32_t> parse_macro_def(std::uint32_t name, bool with_params,
                                        std::string_view end_tag,
                                        const std::function<Status()>& after_params) {
    // The index is taken before the body compiles, so macros nested inside get later indexes.
    // Scope depth restarts at zero for the body and is restored after, and the usage context is
    // popped even when the body fails.
    const std::uint32_t index = static_cast<std::uint32_t>(p_.macros.size());
    p_.macros.push_back({name, {}});
    macros_.emplace_back();
    const int saved_scope_depth = scope_depth_;
    scope_depth_ = 0;
    auto status = outside_loops([&]() -> Status {
      MacroDef def;
      if (with_params) {
        VT_TRY(parse_macro_params(def));
      }
      p_.macros[index].params = std::move(def.params);
      VT_TRY(after_params());
      VT_TRY(expect_block_end());
      VT_TRY(parse_body({end_tag}));
      return {};
    });
    scope_depth_ = saved_scope_depth;
    const MacroContext usage = macros_.back();
    macros_.pop_back();
    VT_TRY(status);
    p_.macros[index].takes_varargs = usage.uses_varargs;
    p_.macros[index].takes_kwargs = usage.uses_kwargs;
    p_.macros[index].takes_caller = usage.uses_caller;
    emit(Op::Return);
    return index;
  }

  Status parse_macro() {
    VT_ASSIGN_OR_RETURN(const std::string_view name, expect_identifier());
    const std::uint32_t id = intern(name);
    // Layout: Jump over the body, the body ending in Return, then MakeMacro with an offset back to
    // the body's first instruction, then StoreName. Example: skip at 10 and MakeMacro written at
    // 30 give 11 - 30 = -19.
    const std::size_t skip = emit(Op::Jump);
    VT_ASSIGN_OR_RETURN(const std::uint32_t index,
                        parse_macro_def(id, true, "endmacro", [] { return Status(); }));
    if (peek().kind == TokenKind::Name) {
      // The name after endmacro is skipped without being compared with the macro's name.
      next();  // `{% endmacro name %}`
    }
    VT_TRY(expect_block_end());
    patch(skip);
    emit(Op::MakeMacro, index,
         static_cast<std::int32_t>(skip + 1) - static_cast<std::int32_t>(here()));
    emit(Op::StoreName, id);
    return {};
  }

  Status parse_call_block() {
    // In source order this gives Jump, the caller's parameter prologue, the call expression, the
    // caller body and Return; the steps after parse_macro_def reorder it to Jump, prologue, body,
    // Return, MakeMacro, PushCaller, the call, Print, so the caller exists before the call runs.
    const std::size_t skip = emit(Op::Jump);
    const bool with_params = at_op("(");
    std::size_t call_start = 0;
    std::size_t call_end = 0;
    auto index = parse_macro_def(p_.name_caller, with_params, "endcall", [&]() -> Status {
      call_start = here();
      VT_TRY(parse_expression(true));
      call_end = here();
      const Instruction& last = p_.code.back();
      // The expression must end in a call: `{% call foo %}` ends in LoadName and `{% call
      // foo()|upper %}` in CallFilter, and both fail here. The final call's site is marked
      // with_caller.
      if (call_end == call_start ||
          (last.op != Op::CallName && last.op != Op::CallMethod && last.op != Op::CallValue)) {
        return std::unexpected(syntax_error_at(line_of_current(), "expected call expression"));
      }
      p_.calls[last.a].with_caller = true;
      return {};
    });
    VT_TRY(index);
    VT_TRY(expect_block_end());
    // The call was written inside the caller's prologue; it runs after the caller is made.
    const std::size_t call_length = call_end - call_start;
    move_to_end(call_start, call_end);
    // After the move the call occupies the last call_length instructions; example: skip at 10 and
    // a four-instruction call moved to 30..33 give the skip jump an offset of 20.
    const std::size_t call_at = here() - call_length;
    p_.code[skip].b = static_cast<std::int32_t>(call_at - skip);
    emit(Op::MakeMacro, *index);
    emit(Op::PushCaller);
    // Moving the call behind MakeMacro and PushCaller puts MakeMacro at call_at, so the next line
    // gives MakeMacro its offset back to the caller's first instruction at skip + 1.
    move_to_end(call_at, call_at + call_length);
    p_.code[call_at].b = static_cast<std::int32_t>(skip + 1) - static_cast<std::int32_t>(call_at);
    emit(Op::Print, escape_flag());
    return {};
  }

  Status parse_filter_block() {
    // As in the block form of set, the chain moves after EndCapture: `{% filter upper %}x{%
    // endfilter %}` becomes BeginCapture, EmitData, EndCapture, CallFilter upper, Print.
    const std::size_t chain_start = here();
    VT_TRY(parse_filter_chain());
    const std::size_t chain_end = here();
    VT_TRY(expect_block_end());
    emit(Op::BeginCapture);
    VT_TRY(outside_loops([&] { return parse_body({"endfilter"}); }));
    VT_TRY(expect_block_end());
    emit(Op::EndCapture, escape_flag());
    move_to_end(chain_start, chain_end);
    emit(Op::Print, escape_flag());
    return {};
  }

  // Runs `compile_body` inside a new variable scope.
  template <class Fn>
  Status scoped(Fn&& compile_body) {
    // scope_depth_ follows the PushScope and PopScope written here, so `break` and `continue` know
    // how many scopes to pop.
    emit(Op::PushScope);
    ++scope_depth_;
    Status status = compile_body();
    --scope_depth_;
    emit(Op::PopScope);
    return status;
  }

  Status parse_with() {
    return scoped([&]() -> Status {
      // Accepts any number of comma-separated `target = value` pairs, none included, each stored
      // into the new scope in source order.
      while (peek().kind == TokenKind::Name || at_op("(")) {
        VT_ASSIGN_OR_RETURN(const Target target, parse_assign_target());
        VT_TRY(expect_op("="));
        VT_TRY(parse_expression(true));
        store_target(target);
        if (!skip_op(",")) {
          break;
        }
      }
      VT_TRY(expect_block_end());
      VT_TRY(parse_body({"endwith"}));
      return expect_block_end();
    });
  }

  // A constant turns escaping on or off for what is printed inside the block (the setting is
  // known when compiling); any other expression is evaluated, dropped, and leaves the setting of
  // the surrounding code.
  Status parse_autoescape() {
    const std::size_t start = here();
    VT_TRY(parse_expression(true));
    bool escape = autoescape_;
    // Example: `{% autoescape true %}` compiles to one LoadConst, which is removed and turns
    // escaping on for the block; `{% autoescape x %}` keeps LoadName x followed by Pop and leaves
    // the setting as it was. A removed constant stays in p_.constants.
    if (here() == start + 1 && p_.code[start].op == Op::LoadConst) {
      escape = is_true(p_.constants[p_.code[start].a]);
      p_.code.pop_back();
    } else {
      emit(Op::Pop);
    }
    VT_TRY(expect_block_end());
    const bool outer = autoescape_;
    autoescape_ = escape;
    auto tag = parse_body({"endautoescape"});
    autoescape_ = outer;
    VT_TRY(tag);
    return expect_block_end();
  }

  Status parse_block() {
    // The block's name and the words `scoped` and `required` are read and dropped; the body
    // compiles inline in its own scope, so it renders where it stands.
    VT_TRY(expect_identifier());
    skip_name("scoped");
    skip_name("required");
    return scoped([&]() -> Status {
      VT_TRY(expect_block_end());
      VT_TRY(parse_body({"endblock"}));
      if (peek().kind == TokenKind::Name) {
        next();
      }
      return expect_block_end();
    });
  }

  Status parse_extends() {
    VT_TRY(parse_expression(true));
    emit(Op::Extends);
    return expect_block_end();
  }

  Status parse_include() {
    VT_TRY(parse_expression(true));
    bool ignore_missing = false;
    // `ignore missing` sets operand 1 of Include; a following `with context` or `without context`
    // is read and changes no code.
    if (at_name("ignore") && at_name("missing", 1)) {
      next();
      next();
      ignore_missing = true;
    }
    if ((at_name("with") || at_name("without")) && at_name("context", 1)) {
      next();
      next();
    }
    emit(Op::Include, ignore_missing ? 1 : 0);
    return expect_block_end();
  }

  Status parse_import(bool from_form) {
    VT_TRY(parse_expression(true));
    emit(Op::Import);
    // The imported names are read to check the syntax; the import itself fails when run.
    if (from_form) {
      if (!skip_name("import")) {
        return std::unexpected(unexpected("`import`"));
      }
      do {
        VT_TRY(expect_identifier());
        if (skip_name("as")) {
          VT_TRY(expect_identifier());
        }
      } while (skip_op(","));
    } else {
      if (!skip_name("as")) {
        return std::unexpected(unexpected("`as`"));
      }
      VT_TRY(expect_identifier());
    }
    if ((at_name("with") || at_name("without")) && at_name("context", 1)) {
      next();
      next();
    }
    return expect_block_end();
  }

  // ---- expressions ----

  // An expression, or several separated by commas, which make a tuple.
  Status parse_tuple(bool with_condition) {
    // `a, b` builds a list of 2, and a trailing comma is allowed before the end of the tag, `)`,
    // `if` or `recursive`, so `{{ a, }}` builds a list of 1.
    VT_TRY(parse_expression(with_condition));
    if (!at_op(",")) {
      return {};
    }
    std::uint32_t count = 1;
    while (skip_op(",")) {
      if (ends_tuple()) {
        break;
      }
      VT_TRY(parse_expression(with_condition));
      ++count;
    }
    emit(Op::BuildList, count);
    return {};
  }

  bool ends_tuple() const {
    const Token& token = peek();
    // The `if` and `recursive` stops serve `for x in a, b if c recursive`, where the iterable
    // tuple ends before the filter condition or the recursive word.
    return token.kind == TokenKind::VariableEnd || token.kind == TokenKind::BlockEnd ||
           at_op(")") || at_keyword(Reserved::If) || at_name("recursive");
  }

  // An inline `if` after a complete inline `if` takes the whole of it as its value, so
  // `a if b if c else d` is `(a if b) if c else d`.
  Status parse_expression(bool with_condition) {
    // `start` marks where the value's code begins, for parse_conditional to move.
    const std::size_t start = here();
    VT_TRY(parse_or());
    while (with_condition && at_keyword(Reserved::If)) {
      VT_TRY(parse_conditional(start));
    }
    return {};
  }

  // `value if condition else other`: the value's code, already written from `start`, moves after
  // the condition so that it only runs when the condition holds.
  Status parse_conditional(std::size_t start) {
    // Example: value at 10..11, condition at 12..13, skip at 14; moving [10, 12) puts the
    // condition at 10..11, skip at 12 and the value at 13..14. moved_skip is 14 - 2 = 12, over is
    // written at 15, and the skip's offset 16 - 12 = 4 reaches the else value at 16.
    next();
    const std::size_t value_end = here();
    VT_TRY(parse_or());
    const std::size_t skip = emit(Op::JumpIfFalse);
    const std::size_t value_length = value_end - start;
    move_to_end(start, value_end);
    const std::size_t moved_skip = skip - value_length;
    const std::size_t over = emit(Op::Jump);
    p_.code[moved_skip].b = static_cast<std::int32_t>(here() - moved_skip);
    if (skip_keyword(Reserved::Else)) {
      // A chain of `else ... if` nests one level per link.
      VT_TRY(enter());
      Status other = parse_expression(true);
      leave();
      VT_TRY(other);
    } else {
      // Without `else`, the value is the default constant made in the constructor.
      emit(Op::LoadConst, undefined_constant_);
    }
    patch(over);
    return {};
  }

  // Binding strength of the binary operators, loosest first; `not` sits between `and` and the
  // comparisons as a prefix.
  enum Precedence : int { kOr = 1, kAnd, kNot, kCompare, kSum, kConcat, kProduct, kPower };

  // The op is used only for arithmetic and comparisons; `or` and `and` compile to jumps, so theirs
  // is a placeholder.
  struct BinaryAt {
    int precedence = 0;
    BinaryOp op = BinaryOp::Add;
    int width = 1;  // tokens the operator takes
  };

  // The binary operator at the current token, if any (precedence 0 when none).
  BinaryAt binary_at() const {
    const Token& token = peek();
    if (token.kind == TokenKind::Name) {
      switch (token.keyword) {
        case Reserved::Or:
          return {kOr, BinaryOp::Add, 1};
        case Reserved::And:
          return {kAnd, BinaryOp::Add, 1};
        case Reserved::In:
          return {kCompare, BinaryOp::In, 1};
        case Reserved::Not:
          // `not in` takes two tokens; `not` alone is no binary operator and ends the climb.
          if (at_keyword(Reserved::In, 1)) {
            return {kCompare, BinaryOp::NotIn, 2};
          }
          return {};
        default:
          return {};
      }
    }
    if (token.kind != TokenKind::Operator) {
      return {};
    }
    const std::string_view t = token.text;
    const char c = t[0];
    if (t.size() == 1) {
      switch (c) {
        case '+':
          return {kSum, BinaryOp::Add, 1};
        case '-':
          return {kSum, BinaryOp::Sub, 1};
        case '~':
          return {kConcat, BinaryOp::Concat, 1};
        case '*':
          return {kProduct, BinaryOp::Mul, 1};
        case '/':
          return {kProduct, BinaryOp::Div, 1};
        case '%':
          return {kProduct, BinaryOp::Mod, 1};
        case '<':
          return {kCompare, BinaryOp::Lt, 1};
        case '>':
          return {kCompare, BinaryOp::Gt, 1};
        default:
          return {};
      }
    }
    if (t == "//") {
      return {kProduct, BinaryOp::FloorDiv, 1};
    }
    if (t == "**") {
      return {kPower, BinaryOp::Pow, 1};
    }
    if (t == "==") {
      return {kCompare, BinaryOp::Eq, 1};
    }
    if (t == "!=") {
      return {kCompare, BinaryOp::Ne, 1};
    }
    if (t == "<=") {
      return {kCompare, BinaryOp::Le, 1};
    }
    if (t == ">=") {
      return {kCompare, BinaryOp::Ge, 1};
    }
    return {};
  }

  // Operators binding at least as tightly as `lowest`, by precedence climbing: all binary
  // operators associate to the left (`**` too, as in Jinja), `and`/`or` short-circuit and
  // return an operand, and chained comparisons (`a < b < c`) compare each pair, evaluating each
  // operand once and stopping at the first false link.
  Status parse_binary(int lowest) {
    // `not` is a prefix only where the level allows kNot, and its operand is parsed at kNot, so
    // `not a == b` is `not (a == b)` and `not a and b` is `(not a) and b`.
    if (lowest <= kNot && at_keyword(Reserved::Not)) {
      next();
      VT_TRY(enter());
      Status status = parse_binary(kNot);
      leave();
      VT_TRY(status);
      emit(Op::Not);
    } else {
      VT_TRY(parse_unary(true));
    }
    std::vector<std::size_t> chain_exits;
    // Each right operand is parsed one level tighter, which makes every operator left-associative:
    // `a - b - c` is `(a - b) - c`, and `2 ** 3 ** 2` is `(2 ** 3) ** 2`, 64.
    for (BinaryAt at = binary_at(); at.precedence >= lowest && at.precedence != 0;
         at = binary_at()) {
      for (int i = 0; i < at.width; ++i) {
        next();
      }
      if (at.precedence == kOr || at.precedence == kAnd) {
        // When the left operand decides (true for `or`, false for `and`) the jump keeps it as the
        // result and skips the right operand; otherwise it is popped and the right operand is
        // evaluated.
        const std::size_t jump =
            emit(at.precedence == kOr ? Op::JumpIfTrueElsePop : Op::JumpIfFalseElsePop);
        VT_TRY(parse_binary(at.precedence + 1));
        patch(jump);
        continue;
      }
      VT_TRY(parse_binary(at.precedence + 1));
      if (at.precedence != kCompare) {
        emit(Op::Binary, static_cast<std::uint32_t>(at.op));
        continue;
      }
      // Example `a < b < c`: a, b, Binary Lt keeping b, JumpIfFalseElsePop, c, Binary Lt, Jump
      // over, then Swap and Pop for the exits. A true first link goes on with b under c; a false
      // one jumps out with [b, false] and b is dropped.
      if (binary_at().precedence == kCompare) {
        // Keeps the right operand for the next link; a false link jumps out with it below.
        emit(Op::Binary, static_cast<std::uint32_t>(at.op), 1);
        chain_exits.push_back(emit(Op::JumpIfFalseElsePop));
        continue;
      }
      emit(Op::Binary, static_cast<std::uint32_t>(at.op));
      if (!chain_exits.empty()) {
        // A false link left [right operand, false]: drop the operand.
        const std::size_t over = emit(Op::Jump);
        for (const std::size_t exit : chain_exits) {
          patch(exit);
        }
        emit(Op::Swap);
        emit(Op::Pop);
        patch(over);
        chain_exits.clear();
      }
    }
    return {};
  }

  Status parse_or() { return parse_binary(kOr); }

  Status parse_unary(bool with_filters) {
    VT_TRY(enter());
    Status status;
    // A sign binds to an operand without filters, and filters apply after it: `-x|abs` is
    // `(-x)|abs`, while `-x.y` negates `x.y`.
    if (at_op("-") || at_op("+")) {
      const bool negate = next().text == "-";
      status = parse_unary(false);
      if (status) {
        emit(negate ? Op::Negate : Op::Plus);
      }
    } else {
      status = parse_primary();
    }
    if (status) {
      status = parse_postfix();
    }
    if (status && with_filters) {
      status = parse_filters_and_tests();
    }
    leave();
    return status;
  }

  Status parse_primary() {
    const Token& token = peek();
    switch (token.kind) {
      case TokenKind::Name:
        return parse_name();
      case TokenKind::String: {
        // Adjacent literals join into one text.
        std::string joined;
        bool several = false;
        std::string_view single;
        while (peek().kind == TokenKind::String) {
          VT_ASSIGN_OR_RETURN(const std::string_view decoded, decode_literal(next()));
          if (!several && single.data() == nullptr) {
            single = decoded;
          } else {
            if (!several) {
              joined = single;
              several = true;
            }
            joined += decoded;
          }
        }
        if (several) {
          single = p_.decoded.emplace_back(std::move(joined));
        }
        emit(Op::LoadConst, add_constant(Value::borrowed_string(single)));
        return {};
      }
      case TokenKind::Integer:
        return parse_integer(next());
      case TokenKind::Float: {
        // Underscores are dropped before strtod, so `1_000.5` reads as 1000.5.
        std::string text;
        for (const char c : next().text) {
          if (c != '_') {
            text += c;
          }
        }
        emit(Op::LoadConst, add_constant(Value::floating(std::strtod(text.c_str(), nullptr))));
        return {};
      }
      case TokenKind::Operator:
        if (token.text == "(") {
          return parse_parenthesised();
        }
        if (token.text == "[") {
          return parse_list();
        }
        if (token.text == "{") {
          return parse_dict();
        }
        break;
      default:
        break;
    }
    return std::unexpected(unexpected("expression"));
  }

  Result<std::string_view> decode_literal(const Token& token) {
    // Without a backslash the token text is used as it stands; otherwise the decoded text is kept
    // in p_.decoded, and a decoding error gets this template's name and the token's line.
    if (token.text.find('\\') == std::string_view::npos) {
      return token.text;
    }
    auto decoded = decode_string_literal(token.text);
    if (!decoded) {
      Error error = std::move(decoded.error());
      error.set_location(p_.name, token.line);
      return std::unexpected(std::move(error));
    }
    return std::string_view(p_.decoded.emplace_back(std::move(*decoded)));
  }

  Status parse_integer(const Token& token) {
    Int value = 0;
    // Digits accumulate with checked multiply and add, skipping underscores, so `1_000` is 1000
    // and a value past Int's range is a syntax error at the literal's line.
    for (const char c : token.text) {
      if (c == '_') {
        continue;
      }
      if (!checked_mul(value, 10, value) || !checked_add(value, c - '0', value)) {
        return std::unexpected(syntax_error_at(token.line, "integer literal too large"));
      }
    }
    emit(Op::LoadConst, add_constant(Value::integer(value)));
    return {};
  }

  Status parse_name() {
    const Reserved keyword = peek().keyword;
    const std::string_view name = next().text;
    if (keyword == Reserved::True || keyword == Reserved::False) {
      emit(Op::LoadConst, add_constant(Value::boolean(keyword == Reserved::True)));
    } else if (keyword == Reserved::Null) {
      emit(Op::LoadConst, add_constant(Value::none()));
    } else if (at_op("(")) {
      CallSite call;
      call.name = name;
      call.function = find_function(name);
      const std::uint32_t id = intern(name);
      VT_TRY(parse_call_arguments(call));
      emit(Op::CallName, add_call(std::move(call)), static_cast<std::int32_t>(id));
    } else {
      emit(Op::LoadName, intern(name));
    }
    return {};
  }

  Status parse_parenthesised() {
    next();
    // `()` builds an empty list, `(a)` is just a, `(a,)` and `(a, b)` build lists of 1 and 2; no
    // nesting level is added here, as parse_unary has already counted one.
    if (skip_op(")")) {
      emit(Op::BuildList, 0);
      return {};
    }
    VT_TRY(parse_expression(true));
    if (at_op(",")) {
      std::uint32_t count = 1;
      while (skip_op(",")) {
        if (at_op(")")) {
          break;
        }
        VT_TRY(parse_expression(true));
        ++count;
      }
      emit(Op::BuildList, count);
    }
    return expect_op(")");
  }

  Status parse_list() {
    next();
    std::uint32_t count = 0;
    // A trailing comma is accepted, so `[1, 2,]` builds a list of 2 and `[]` an empty one.
    while (!skip_op("]")) {
      if (count != 0) {
        VT_TRY(expect_op(","));
        if (skip_op("]")) {
          break;
        }
      }
      VT_TRY(parse_expression(true));
      ++count;
    }
    emit(Op::BuildList, count);
    return {};
  }

  Status parse_dict() {
    next();
    std::uint32_t count = 0;
    while (!skip_op("}")) {
      if (count != 0) {
        VT_TRY(expect_op(","));
        if (skip_op("}")) {
          break;
        }
      }
      // Keys and values go on the stack in pairs and BuildMap counts pairs, so `{"a": 1}` is
      // BuildMap 1.
      VT_TRY(parse_expression(true));
      VT_TRY(expect_op(":"));
      VT_TRY(parse_expression(true));
      ++count;
    }
    emit(Op::BuildMap, count);
    return {};
  }

  Status parse_postfix() {
    while (true) {
      if (skip_op(".")) {
        // `x.0` reads as an index and compiles to the same GetItem as `x[0]`.
        if (peek().kind == TokenKind::Integer) {
          VT_TRY(parse_integer(next()));
          emit(Op::GetItem);
          continue;
        }
        VT_ASSIGN_OR_RETURN(const std::string_view name, expect_identifier());
        // `x.name(...)` makes a method call site carrying the name; `x.name` alone is GetAttr.
        if (at_op("(")) {
          CallSite call;
          call.name = name;
          VT_TRY(parse_call_arguments(call));
          emit(Op::CallMethod, add_call(std::move(call)));
        } else {
          emit(Op::GetAttr, intern(name));
        }
      } else if (at_op("[")) {
        VT_TRY(parse_subscript());
      } else if (at_op("(")) {
        CallSite call;
        VT_TRY(parse_call_arguments(call));
        emit(Op::CallValue, add_call(std::move(call)));
      } else {
        return {};
      }
    }
  }

  Status parse_subscript() {
    next();
    // `present` flags the bounds written: 1 start, 2 stop, 4 step. Examples: `x[1:]` gives 1,
    // `x[:3]` 2, `x[::2]` 4; `x[i]` without a colon is GetItem.
    std::uint32_t present = 0;
    if (!at_op(":")) {
      VT_TRY(parse_expression(true));
      if (!at_op(":")) {
        VT_TRY(expect_op("]"));
        emit(Op::GetItem);
        return {};
      }
      present |= 1;
    }
    next();  // the `:`
    if (!at_op("]") && !at_op(":")) {
      VT_TRY(parse_expression(true));
      present |= 2;
    }
    if (skip_op(":") && !at_op("]")) {
      VT_TRY(parse_expression(true));
      present |= 4;
    }
    VT_TRY(expect_op("]"));
    emit(Op::Slice, present);
    return {};
  }

  Status parse_filters_and_tests() {
    while (true) {
      if (skip_op("|")) {
        VT_ASSIGN_OR_RETURN(const std::string_view name, expect_identifier());
        VT_TRY(parse_filter_call(name));
      } else if (at_keyword(Reserved::Is)) {
        next();
        const bool negated = skip_keyword(Reserved::Not);
        VT_TRY(parse_test());
        // `is not` sets b to 1 on the CallTest just written.
        p_.code.back().b = negated ? 1 : 0;
      } else {
        return {};
      }
    }
  }

  Status parse_test() {
    CallSite call;
    const Token& token = peek();
    // Tests may be named by a keyword or a comparison operator (`is none`, `is ==`).
    if (token.kind == TokenKind::Name) {
      VT_ASSIGN_OR_RETURN(call.name, parse_dotted_name(next().text));
    } else if (token.kind == TokenKind::Operator) {
      call.name = next().text;
    } else {
      return std::unexpected(unexpected("test name"));
    }
    call.test = find_test(call.name);
    // A test takes either parenthesised arguments or one bare argument: `x is divisibleby 3`
    // passes 3 as its one positional argument, as does `x is == 3`.
    if (at_op("(")) {
      VT_TRY(parse_call_arguments(call));
    } else if (starts_test_argument()) {
      VT_TRY(enter());
      Status status = parse_primary();
      if (status) {
        status = parse_postfix();
      }
      leave();
      VT_TRY(status);
      call.positional = 1;
    }
    emit(Op::CallTest, add_call(std::move(call)));
    return {};
  }

  // A bare test argument starts with a word, a literal, `[` or `{`; `else`, `or`, `and` and `is`
  // end the test instead.
  bool starts_test_argument() const {
    const Token& token = peek();
    switch (token.kind) {
      case TokenKind::Name:
        switch (token.keyword) {
          // Any other word is an argument, `if`, `in` and `not` too: `x is odd if y` does not
          // compile, and in `for x in xs if x is odd recursive` the test takes `recursive`.
          case Reserved::Else:
          case Reserved::Or:
          case Reserved::And:
          case Reserved::Is:
            return false;
          default:
            return true;
        }
      case TokenKind::String:
      case TokenKind::Integer:
      case TokenKind::Float:
        return true;
      case TokenKind::Operator:
        return token.text == "[" || token.text == "{";
      default:
        return false;
    }
  }

  // `(a, b, *rest, k=v, **more)`; the values go on the stack in that order.
  Status parse_call_arguments(CallSite& call) {
    VT_TRY(expect_op("("));
    while (!skip_op(")")) {
      // Once any argument is read, a comma must come before the next, and a comma may also come
      // right before `)`.
      if (call.positional + call.keywords.size() + call.spread_args + call.spread_kwargs != 0) {
        VT_TRY(expect_op(","));
        if (skip_op(")")) {
          break;
        }
      }
      if (call.spread_kwargs) {
        return std::unexpected(syntax_error("no argument may follow `**`"));
      }
      // `**` must be last and `*` must come before any keyword: `f(**k, x=1)` and `f(x=1, *r)`
      // both fail.
      if (skip_op("**")) {
        VT_TRY(parse_expression(true));
        call.spread_kwargs = true;
      } else if (skip_op("*")) {
        if (call.spread_args || !call.keywords.empty()) {
          return std::unexpected(syntax_error("`*` must follow the positional arguments"));
        }
        VT_TRY(parse_expression(true));
        call.spread_args = true;
      } else if (peek().kind == TokenKind::Name && at_op("=", 1)) {
        call.keywords.push_back(next().text);
        next();
        VT_TRY(parse_expression(true));
      } else {
        if (!call.keywords.empty() || call.spread_args) {
          return std::unexpected(syntax_error("positional argument follows keyword argument"));
        }
        VT_TRY(parse_expression(true));
        ++call.positional;
      }
    }
    return {};
  }

  Program& p_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  // Open nesting levels, counted by enter and leave.
  int depth_ = 0;
  // Scopes opened since the start of the template or of the current macro body, for `break` and
  // `continue` to unwind.
  int scope_depth_ = 0;
  // The escaping setting known while compiling, changed only by constant `autoescape` blocks.
  bool autoescape_ = false;
  json::NameInterner names_;
  std::uint32_t undefined_constant_ = 0;
  // One context per enclosing for loop; emptied inside capture and macro bodies.
  std::vector<LoopContext> loops_;
  std::vector<MacroContext> macros_;
};

}  // namespace

std::expected<std::unique_ptr<Program>, Error> compile(std::string_view name,
                                                       std::string_view source) {
  auto program = std::make_unique<Program>();
  program->name = name;
  program->source = source;
  // Tokens are read from program->source rather than the argument, and the compiler writes into
  // the program directly; the program is returned only when run succeeds, otherwise the first
  // error is.
  Compiler compiler(*program, tokenize(program->source));
  VT_TRY(compiler.run());
  return program;
}

}  // namespace vt::jinja
