// The parsed tree of a template. Every node lives in the template's arena and holds only views
// of the template source, so the tree is freed with the arena and never copied.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "liquid/filters.h"

namespace vt::liquid {

struct Expr;

// One `.name` or `[expression]` step after a variable's name.
struct PathSegment {
  std::string_view name;
  const Expr* index;  // null for `.name`
};

struct Expr {
  enum class Kind : std::uint8_t {
    Nil,
    True,
    False,
    Integer,
    Float,
    String,
    Empty,
    Blank,
    Variable,
    Range
  };
  Kind kind;
  std::int64_t integer = 0;
  double number = 0;
  // String: the text; Variable: the whole path as written, for messages; Range: its ends as
  // written, between "(" and ")" and joined by "..", with no blanks around them.
  std::string_view text = {};
  // Variable: the root name, its slot in the render scope, and the steps after it.
  std::string_view name = {};
  std::uint32_t slot = 0;
  std::span<const PathSegment> path = {};
  // Range: its two ends.
  const Expr* first = nullptr;
  const Expr* last = nullptr;
};

struct FilterCall {
  const FilterSpec* spec;
  std::span<const Expr* const> args;
  const Expr* allow_false;  // null unless given
};

// A value followed by filters: what output, `echo` and `assign` evaluate.
struct Pipeline {
  const Expr* value;
  std::span<const FilterCall> filters;
};

struct Comparison {
  enum class Op : std::uint8_t {
    Truth,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
    Contains
  };
  // How this term joins the terms after it; the last term's join is unused.
  enum class Join : std::uint8_t { And, Or };
  Op op;
  Join join;
  const Expr* left;
  const Expr* right;  // null for Truth
};

// Terms joined by `and` and `or`, grouped from the right: `a and b or c` is `a and (b or c)`.
struct Condition {
  std::span<const Comparison> terms;
};

struct Node {
  enum class Kind : std::uint8_t {
    Text,
    Output,
    Assign,
    Capture,
    Increment,
    Decrement,
    Cycle,
    If,
    Unless,
    Case,
    For,
    Tablerow,
    Ifchanged,
    Break,
    Continue,
    Partial,
  };
  Kind kind;
  // The tag or output as written, for error traces.
  std::string_view trace;
  // Writes nothing, whatever it is rendered with (the blank rule): white-space text, `assign`,
  // `capture`, `break`, `continue`, and blocks that write their bodies (`if`, `unless`, `case`,
  // `for`, `ifchanged`) when all their bodies are blank. Such a block's bodies, and a `tablerow`
  // body that is blank, are parsed without their texts, which are all white space.
  bool blank = false;
};

using Block = std::span<const Node* const>;

struct TextNode : Node {
  std::string_view text;
};

struct OutputNode : Node {
  Pipeline pipeline;
};

struct AssignNode : Node {
  std::uint32_t slot;
  Pipeline pipeline;
};

struct CaptureNode : Node {
  std::uint32_t slot;
  Block body;
};

// `increment` and `decrement`.
struct CounterNode : Node {
  std::uint32_t slot;
};

struct CycleNode : Node {
  const Expr* group;  // null when the values name the cycle
  std::string_view values_text;
  std::span<const Expr* const> values;
};

struct Branch {
  std::string_view trace;  // the `if`, `unless` or `elsif` tag
  Condition condition;
  Block body;
};

// `if` and `unless` (whose first condition is negated), with their `elsif` branches.
struct IfNode : Node {
  std::span<const Branch> branches;
  Block otherwise;
};

struct When {
  std::string_view trace;
  std::span<const Expr* const> values;
  Block body;
};

struct CaseNode : Node {
  const Expr* subject;
  std::span<const When> whens;
  Block otherwise;
};

// `for` and `tablerow`.
struct LoopNode : Node {
  std::uint32_t variable;
  std::uint32_t loop_slot;  // `forloop` or `tablerowloop`
  std::string_view variable_name;
  const Expr* collection;
  const Expr* limit;   // null when absent
  const Expr* offset;  // null when absent
  // `offset: continue`: start where the last loop of the same name stopped.
  bool offset_continue;
  const Expr* cols;  // tablerow only; null when absent
  bool reversed;
  Block body;
  Block otherwise;
};

struct BodyNode : Node {
  Block body;
};

// `include` and `render`, which have no partial templates to read.
struct PartialNode : Node {
  std::string_view name;
};

}  // namespace vt::liquid
