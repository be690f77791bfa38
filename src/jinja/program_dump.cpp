/*
 * Renders a compiled Program as readable text, one line per instruction. Dumper walks the code in
 * order: line writes the right-aligned index and the op name, then operands decides per op what
 * its a and b mean, reading names, texts, constants, call sites and macros from the program's
 * tables. Jump offsets, stored relative to the instruction, are shown as the absolute index they
 * land on, and flags appear as words only when set. dump makes a fresh Dumper for each call, since
 * run moves its buffer out.
 */
#include "jinja/program_dump.h"

#include <cstddef>

#include "jinja/operators.h"

namespace vt::jinja {
namespace {

// Strings are quoted so they stay apart from names and numbers; undefined is spelled out as a word
// rather than going through append_printed.
void append_constant(std::string& out, const Value& value) {
  if (value.is_string()) {
    append_quoted(out, value.as_string());
  } else if (value.is_undefined()) {
    out += "undefined";
  } else {
    append_printed(out, value);
  }
}

// `name/2 key= *args **kwargs caller`: the callee, its positional count and what else it takes.
void append_call(std::string& out, const CallSite& call) {
  // A nameless call site shows as <value>. Example: name join, positional 1 and keyword sep gives
  // "join/1 sep=".
  out += call.name.empty() ? std::string_view("<value>") : call.name;
  out += '/';
  out += std::to_string(call.positional);
  for (const std::string_view keyword : call.keywords) {
    out += ' ';
    out += keyword;
    out += '=';
  }
  if (call.spread_args) {
    out += " *args";
  }
  if (call.spread_kwargs) {
    out += " **kwargs";
  }
  if (call.with_caller) {
    out += " caller";
  }
}

class Dumper {
 public:
  explicit Dumper(const Program& program) : p_(program) {}

  std::string run() {
    for (std::size_t at = 0; at < p_.code.size(); ++at) {
      line(at, p_.code[at]);
    }
    return std::move(out_);
  }

 private:
  // Example: instruction 7, a Jump with b = -3, gives "   7  Jump", padding out to 20 columns,
  // then "-> 4". When no operand is written the padding is cut, so a Pop at 12 reads "  12  Pop"
  // with no trailing spaces.
  void line(std::size_t at, const Instruction& insn) {
    const std::string index = std::to_string(at);
    // Indices up to 9999 right-align in four columns; longer ones are written whole, unpadded.
    out_.append(index.size() < 4 ? 4 - index.size() : 0, ' ');
    out_ += index;
    out_ += "  ";
    const std::string_view name = op_name(insn.op);
    out_ += name;
    const std::size_t operands_start = out_.size();
    // A name of 20 characters or more still gets one space, so operands never touch it.
    out_.append(name.size() < 20 ? 20 - name.size() : 1, ' ');
    const std::size_t padded = out_.size();
    operands(at, insn);
    // An unchanged size means operands wrote nothing; the buffer is then cut back to the end of
    // the name.
    if (out_.size() == padded) {
      out_.resize(operands_start);
    }
    out_ += '\n';
  }

  void operands(std::size_t at, const Instruction& insn) {
    switch (insn.op) {
      case Op::EmitData:
        append_quoted(out_, p_.data[insn.a]);
        return;
      case Op::Print:
      case Op::EndCapture:
        // Both ops use a == 1 as their flag, but it means different things, so the word depends on
        // the op.
        flag(insn.a == 1, insn.op == Op::Print ? "escape" : "safe");
        return;
      case Op::LoadConst:
        append_constant(out_, p_.constants[insn.a]);
        return;
      case Op::LoadName:
      case Op::StoreName:
      case Op::StoreAttr:
      case Op::GetAttr:
        out_ += p_.names[insn.a];
        return;
      case Op::Slice:
        // a is a bit set: a = 5 (bits 0 and 2) reads "start step".
        flag((insn.a & 1) != 0, "start");
        flag((insn.a & 2) != 0, "stop");
        flag((insn.a & 4) != 0, "step");
        return;
      case Op::BuildList:
      case Op::BuildMap:
      case Op::Unpack:
        out_ += std::to_string(insn.a);
        return;
      case Op::Binary:
        // a holds the BinaryOp itself; b == 1 is shown after the symbol, as in "+ keep".
        out_ += binary_symbol(static_cast<BinaryOp>(insn.a));
        flag(insn.b == 1, "keep");
        return;
      case Op::Jump:
      case Op::JumpIfFalse:
      case Op::JumpIfFalseElsePop:
      case Op::JumpIfTrueElsePop:
      case Op::LoopNext:
      case Op::LoopEnd:
      case Op::FilterNext:
        target(at, insn.b);
        return;
      case Op::CallFilter:
      case Op::CallName:
      case Op::CallMethod:
      case Op::CallValue:
        append_call(out_, p_.calls[insn.a]);
        return;
      case Op::CallTest:
        append_call(out_, p_.calls[insn.a]);
        flag(insn.b == 1, "not");
        return;
      case Op::LoopBegin:
        target(at, insn.b);
        // The target is written first, so the flag follows it: "-> 9 recursive".
        flag(insn.a == 1, "recursive");
        return;
      case Op::MakeMacro:
        // a indexes the macros table, whose entry holds an index into names; the line reads like
        // "greet -> 15".
        out_ += p_.names[p_.macros[insn.a].name];
        out_ += ' ';
        target(at, insn.b);
        return;
      case Op::JumpIfBound:
        out_ += p_.names[insn.a];
        out_ += ' ';
        target(at, insn.b);
        return;
      case Op::Include:
        flag(insn.a == 1, "ignore missing");
        return;
      case Op::GetItem:
      case Op::Pop:
      case Op::Swap:
      case Op::Negate:
      case Op::Plus:
      case Op::Not:
      case Op::PushScope:
      case Op::PopScope:
      case Op::BeginCapture:
      case Op::LoopReturn:
      case Op::FilterBegin:
      case Op::FilterKeep:
      case Op::FilterEnd:
      case Op::Return:
      case Op::PushCaller:
      case Op::Extends:
      case Op::Import:
      case Op::End:
        return;
    }
  }

  // At 10 with offset -4 this shows "-> 6"; widening to ptrdiff_t lets a negative offset subtract
  // without unsigned wraparound.
  void target(std::size_t at, std::int32_t offset) {
    out_ += "-> ";
    out_ += std::to_string(static_cast<std::ptrdiff_t>(at) + offset);
  }

  // A word for a flag that is set, after any operand already written.
  void flag(bool set, std::string_view word) {
    if (!set) {
      return;
    }
    // After padding, the buffer already ends in a space, so the first flag adds none; after an
    // operand, one is added. out_ is never empty here, since line writes the index first.
    if (out_.back() != ' ') {
      out_ += ' ';
    }
    out_ += word;
  }

  const Program& p_;
  std::string out_;
};

}  // namespace

std::string_view op_name(Op op) {
  switch (op) {
    case Op::EmitData:
      return "EmitData";
    case Op::Print:
      return "Print";
    case Op::LoadConst:
      return "LoadConst";
    case Op::LoadName:
      return "LoadName";
    case Op::StoreName:
      return "StoreName";
    case Op::StoreAttr:
      return "StoreAttr";
    case Op::GetAttr:
      return "GetAttr";
    case Op::GetItem:
      return "GetItem";
    case Op::Slice:
      return "Slice";
    case Op::BuildList:
      return "BuildList";
    case Op::BuildMap:
      return "BuildMap";
    case Op::Unpack:
      return "Unpack";
    case Op::Pop:
      return "Pop";
    case Op::Swap:
      return "Swap";
    case Op::Negate:
      return "Negate";
    case Op::Plus:
      return "Plus";
    case Op::Not:
      return "Not";
    case Op::Binary:
      return "Binary";
    case Op::Jump:
      return "Jump";
    case Op::JumpIfFalse:
      return "JumpIfFalse";
    case Op::JumpIfFalseElsePop:
      return "JumpIfFalseElsePop";
    case Op::JumpIfTrueElsePop:
      return "JumpIfTrueElsePop";
    case Op::CallFilter:
      return "CallFilter";
    case Op::CallTest:
      return "CallTest";
    case Op::CallName:
      return "CallName";
    case Op::CallMethod:
      return "CallMethod";
    case Op::CallValue:
      return "CallValue";
    case Op::PushScope:
      return "PushScope";
    case Op::PopScope:
      return "PopScope";
    case Op::BeginCapture:
      return "BeginCapture";
    case Op::EndCapture:
      return "EndCapture";
    case Op::LoopBegin:
      return "LoopBegin";
    case Op::LoopNext:
      return "LoopNext";
    case Op::LoopEnd:
      return "LoopEnd";
    case Op::LoopReturn:
      return "LoopReturn";
    case Op::FilterBegin:
      return "FilterBegin";
    case Op::FilterNext:
      return "FilterNext";
    case Op::FilterKeep:
      return "FilterKeep";
    case Op::FilterEnd:
      return "FilterEnd";
    case Op::MakeMacro:
      return "MakeMacro";
    case Op::JumpIfBound:
      return "JumpIfBound";
    case Op::Return:
      return "Return";
    case Op::PushCaller:
      return "PushCaller";
    case Op::Include:
      return "Include";
    case Op::Extends:
      return "Extends";
    case Op::Import:
      return "Import";
    case Op::End:
      return "End";
  }
  // Reached only for a value outside the enumerators, such as a number cast to Op.
  return "?";
}

std::string dump(const Program& program) {
  return Dumper(program).run();
}

}  // namespace vt::jinja
