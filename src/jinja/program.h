// A compiled template: a flat list of instructions for the machine, and the tables they refer to.
// Jumps are relative to the instruction that makes them, so a block of code can be moved as a
// whole while compiling.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "jinja/builtins.h"
#include "jinja/value.h"

namespace vt::jinja {

// The instructions of the machine, which works on a stack of values. Each instruction has two
// operands: `a`, an index into one of the program's tables or a small count or flag, and `b`, a
// jump offset (relative to the instruction itself) or a flag. An operand an entry does not name
// is 0. "pops"/"pushes" are what the instruction does to the stack; "the top" is its last value.
enum class Op : std::uint8_t {
  EmitData,     // a: data index; appends that template text to the output
  Print,        // a: 1 to escape; pops a value and appends its printed text
  LoadConst,    // a: constant index; pushes the constant
  LoadName,     // a: name index; pushes the variable's value
  StoreName,    // a: name index; pops into the variable
  StoreAttr,    // a: name index; pops the value, then the namespace it is set on
  GetAttr,      // a: name index; replaces the top with its attribute
  GetItem,      // pops the key; replaces the top with its item
  Slice,        // a: bit 0 start, bit 1 stop, bit 2 step present; pops those, replaces the top
  BuildList,    // a: item count; pops the items, pushes them as a sequence
  BuildMap,     // a: pair count; pops key, value, key, value..., pushes a mapping
  Unpack,       // a: count; replaces a sequence by its items, first item on top
  Pop,          // drops the top
  Swap,         // exchanges the top two values
  Negate,       // replaces the top with its negation (`-x`)
  Plus,         // replaces the top with its unary plus (`+x`)
  Not,          // replaces the top with the opposite of its truth
  Binary,       // a: BinaryOp; b: 1 to keep the right operand below the result; pops two
  Jump,         // b: offset
  JumpIfFalse,  // b: offset; pops the condition
  JumpIfFalseElsePop,  // b: offset; keeps the top when jumping (`and`), else pops it
  JumpIfTrueElsePop,   // b: offset; keeps the top when jumping (`or`), else pops it
  CallFilter,          // a: call site; the input sits below the arguments; pushes the result
  CallTest,            // a: call site; b: 1 to negate; the input sits below the arguments
  CallName,            // a: call site; b: name index; arguments on the stack
  CallMethod,          // a: call site (method name); the object sits below the arguments
  CallValue,           // a: call site; the callee sits below the arguments
  PushScope,           // opens a variable scope
  PopScope,            // closes the innermost scope and drops its variables
  BeginCapture,        // output goes to a new buffer
  EndCapture,          // a: 1 to mark it safe; pushes the captured text
  LoopBegin,           // a: 1 for a recursive loop; b: offset to its entry; pops the iterable
  LoopNext,            // b: offset to the loop's end when exhausted; pushes the next item
  LoopEnd,             // b: offset past the else part when the loop ran at least once
  LoopReturn,          // ends a recursive `loop(...)` call made into this loop
  FilterBegin,         // pops the iterable of a `for ... if` loop; starts collecting kept items
  FilterNext,          // b: offset when exhausted; pushes the next item
  FilterKeep,          // pops the condition; keeps the current item when true
  FilterEnd,           // pushes the kept items as a sequence
  MakeMacro,           // a: macro index; b: offset to its body; pushes the macro with its closure
  JumpIfBound,         // a: name index; b: offset; skips a default when the argument was given
  Return,              // ends a macro call; its output becomes the call's value
  PushCaller,          // pops a macro that the next `with caller` call passes as `caller`
  Include,             // a: 1 to ignore a missing template; pops the name
  Extends,             // pops the name
  Import,              // pops the name; fails, the environment holding no other template to import
  End,                 // the end of the template's code
};

enum class BinaryOp : std::uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  FloorDiv,
  Mod,
  Pow,
  Concat,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  In,
  NotIn,
};

struct Instruction {
  Op op;
  std::uint32_t a = 0;
  std::int32_t b = 0;
  std::uint32_t line = 0;  // the source line, for errors
};
// Four instructions to a cache line; a new field would slow every step of the machine.
static_assert(sizeof(Instruction) == 16);

// One call of a filter, test, function, method or value.
struct CallSite {
  std::string_view name;
  FilterFn filter = nullptr;
  TestFn test = nullptr;
  FunctionFn function = nullptr;
  std::uint32_t positional = 0;
  // Names of the keyword arguments, which follow the positional ones on the stack.
  std::vector<std::string_view> keywords;
  bool spread_args = false;    // a sequence to spread follows the positional arguments
  bool spread_kwargs = false;  // a mapping to spread comes last
  bool with_caller = false;    // takes the macro of the last PushCaller as `caller`
  bool marks_safe = false;     // a macro's or loop's output is returned marked safe
};

struct MacroParam {
  std::uint32_t name;
  bool has_default;
};

struct MacroDef {
  std::uint32_t name;
  std::vector<MacroParam> params;
  bool takes_varargs = false;
  bool takes_kwargs = false;
  bool takes_caller = false;
};

struct Program {
  std::string name;
  // The source, owned: data and literals view it.
  std::string source;
  std::vector<Instruction> code;
  std::vector<std::string_view> data;
  std::vector<std::string_view> names;
  std::vector<Value> constants;
  std::vector<CallSite> calls;
  std::vector<MacroDef> macros;
  // Texts the compiler made, which the source does not hold as written: decoded string literals
  // and dotted filter or test names.
  std::deque<std::string> decoded;
  std::uint32_t name_loop = 0;
  std::uint32_t name_varargs = 0;
  std::uint32_t name_kwargs = 0;
  std::uint32_t name_caller = 0;
};

}  // namespace vt::jinja
