/*
 * Runs a compiled template program as a stack machine and returns the rendered text. run_program
 * builds a Machine, whose run loop fetches the instruction at pc and hands it to step; step either
 * moves pc on by one or sets it itself for jumps, calls and returns, and any error gets the
 * template's name and the failing instruction's line. Values pass through a ValueStack, variables
 * live in Bindings cut into scopes by scopes_, and frames_ records what a macro call, a recursive
 * loop call or a self-include must restore. Output goes to outputs_[capture_depth_], so macro
 * bodies, recursive loop calls and captures each write into their own buffer, which end_capture
 * turns into a value. Names are looked up in the current call's scopes, then the running macro's
 * closure, then the top level, then the JSON context.
 */
#include "jinja/machine.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "jinja/bindings.h"
#include "jinja/builtins.h"
#include "jinja/filters_text.h"
#include "jinja/operators.h"
#include "util/internal_failure.h"
#include "util/try.h"

namespace vt::jinja {

namespace {

// A macro value made by MakeMacro: its definition, the program it belongs to, where its body
// starts and the variables it captured. def and program are held by reference, so both must
// outlive every macro value.
class MacroObject : public Object {
 public:
  MacroObject(const MacroDef& def, const Program& program, std::size_t body, Closure closure)
      : def(def), program(program), body(body), closure(std::move(closure)) {}

  // `name`, `arguments` (the parameter names in order) and `caller` (whether the body calls
  // `caller`).
  Value attribute(std::string_view name) const override {
    if (name == "name") {
      return Value::borrowed_string(program.names[def.name]);
    }
    if (name == "arguments") {
      std::vector<Value> names;
      names.reserve(def.params.size());
      for (const MacroParam& param : def.params) {
        names.push_back(Value::borrowed_string(program.names[param.name]));
      }
      return Value::sequence(std::move(names));
    }
    if (name == "caller") {
      return Value::boolean(def.takes_caller);
    }
    // Any other attribute gives a default Value, the same value an unknown variable loads as.
    return Value();
  }

  const MacroDef& def;
  const Program& program;
  // Index into the program's code where the body starts, found from MakeMacro's pc plus its
  // relative offset.
  std::size_t body;
  // Variables of the scopes around the definition (other than the template's top level, which
  // a macro reads live), as they were when it was defined.
  Closure closure;
};

// The `loop` variable of a for loop. LoopBegin creates it, each LoopNext binds it again under the
// loop name and advances `started`, and every attribute is computed from `started` and the item
// count.
class LoopObject : public Object {
 public:
  LoopObject(Iteration items, std::size_t entry, bool recursive, std::size_t depth0)
      : items(std::move(items)), entry(entry), recursive(recursive), depth0(depth0) {}

  Iteration items;
  // The instruction call_loop jumps to after pushing new items, found from LoopBegin's pc plus its
  // offset.
  std::size_t entry;
  bool recursive;
  // Recursion level: 0 for a loop not reached through `loop(...)`, one more for each recursive
  // call, taken from next_loop_depth_.
  std::size_t depth0;
  // Items started so far; the current one is at index started - 1.
  std::size_t started = 0;
  // Whether the loop went on past an item (to the next one, or to its end): a loop left by
  // `break` during its first item counts as not having run, and runs its `else` part.
  bool went_on = false;
  // Arguments of the previous `loop.changed(...)` call; empty until the first call, so that call
  // always reports a change.
  std::optional<std::vector<Value>> last_changed;

  // Meaningful once LoopNext has started an item, which makes `started` at least 1.
  std::size_t index0() const { return started - 1; }

  // Example: with 3 items on the second one, started is 2 and i is 1, giving index 2, revindex 2,
  // revindex0 1, first false and last false.
  Value attribute(std::string_view name) const override {
    const std::size_t length = items.size();
    const std::size_t i = index0();
    if (name == "index") {
      return Value::integer(static_cast<Int>(i + 1));
    }
    if (name == "index0") {
      return Value::integer(static_cast<Int>(i));
    }
    if (name == "revindex") {
      return Value::integer(static_cast<Int>(length - i));
    }
    if (name == "revindex0") {
      return Value::integer(static_cast<Int>(length - i - 1));
    }
    if (name == "first") {
      return Value::boolean(i == 0);
    }
    if (name == "last") {
      return Value::boolean(i + 1 == length);
    }
    if (name == "length") {
      return Value::integer(static_cast<Int>(length));
    }
    if (name == "depth") {
      return Value::integer(static_cast<Int>(depth0 + 1));
    }
    if (name == "depth0") {
      return Value::integer(static_cast<Int>(depth0));
    }
    if (name == "previtem") {
      // On the first item there is no previous one and the default Value is returned.
      return i == 0 ? Value() : items.at(i - 1);
    }
    if (name == "nextitem") {
      return i + 1 < length ? items.at(i + 1) : Value();
    }
    return Value();
  }
};

// What a frame returns from: Macro ends at Return, RecursiveLoop at LoopReturn and Include at End.
enum class FrameKind : std::uint8_t { Macro, RecursiveLoop, Include };

// Machine state saved when a call starts and put back when it returns.
struct Frame {
  FrameKind kind;
  // Instruction to resume at after the call.
  std::size_t return_pc;
  // Size of bindings_ when the call began; the return truncates back to it, dropping the call's
  // variables.
  std::size_t binding_base;
  std::size_t scope_count;
  // Size of loops_ when the call began. LoopReturn compares it with the current size to tell that
  // the loop started by the recursive call has ended.
  std::size_t loop_count;
  std::size_t lookup_base;   // of the caller, restored on return
  const MacroObject* macro;  // the caller's macro, restored on return
  bool safe_result;          // the output is returned marked safe
};

// The items of a `for ... if` loop being collected.
struct FilterState {
  // FilterBegin pushes this state; FilterNext sets `current` and pushes it for the condition,
  // FilterKeep moves it into `kept` when the condition held, and FilterEnd pushes `kept` as a
  // sequence.
  Iteration items;
  std::size_t next = 0;
  Value current;
  std::vector<Value> kept;
};

// The machine's value stack: a vector whose slots stay constructed, so that pushing and popping
// are a move each and never leave the instruction loop for a function call.
class ValueStack {
 public:
  // Starts with 64 constructed slots; a push onto a full stack doubles them, so the 65th push
  // grows it to 128.
  ValueStack() : slots_(64) {}

  std::size_t size() const { return size_; }
  Value* data() { return slots_.data(); }
  Value* end() { return slots_.data() + size_; }
  Value& back() { return slots_[size_ - 1]; }
  Value& operator[](std::size_t index) { return slots_[index]; }

  [[gnu::always_inline]] void push_back(Value&& value) {
    if (size_ == slots_.size()) {
      slots_.resize(slots_.size() * 2);
    }
    // Move-assigns into a slot that already exists, so no element is constructed here.
    slots_[size_++] = std::move(value);
  }
  // The slot is reset so it stops holding the popped value.
  void pop_back() { slots_[--size_] = Value(); }
  // Only ever shrinks.
  void resize(std::size_t size) {
    // A size at or above the current one leaves the stack as it is.
    while (size_ > size) {
      pop_back();
    }
  }

 private:
  std::vector<Value> slots_;
  std::size_t size_ = 0;
};

// Shared by the call-depth check and by a template that extends or imports itself.
Error recursion_limit() {
  return Error(ErrorKind::InvalidOperation, "recursion limit exceeded");
}

// The running render; it also serves as the State that filters, tests and callables receive, so
// library code can call back into it.
class Machine final : public State {
 public:
  // A context that is not a JSON object leaves context_ null, so only the template's own variables
  // are found.
  Machine(const Program& program, const json::Value& context)
      : p_(program),
        context_(context.is_object() ? &context.as_object() : nullptr),
        bindings_(program.names.size()) {
    // The first scope starts at binding 0 and is the template's top level.
    scopes_.push_back(0);
    outputs_.emplace_back();
    // The final output buffer, reserved at twice the source length.
    outputs_[0].reserve(p_.source.size() * 2);
  }

  ~Machine() override {
    // Assignments into namespaces may have built reference cycles; break them.
    for (const Value& ns : namespaces_) {
      ns.as_namespace()->clear();
    }
  }

  // pc starts at the first instruction. Each step either sets pc itself or advances it, and the
  // loop stops at the first error or once End has set finished_.
  std::expected<std::string, Error> run() {
    std::size_t pc = 0;
    while (true) {
      const Instruction& insn = p_.code[pc];
      auto status = step(insn, pc);
      if (!status) {
        Error error = std::move(status.error());
        // insn still refers to the failing instruction, because step changes only pc and never the
        // code.
        error.set_location(p_.name, insn.line);
        return std::unexpected(std::move(error));
      }
      if (finished_) {
        return std::move(outputs_[0]);
      }
    }
  }

  // ---- State ----

  std::expected<Value, Error> apply_filter(std::string_view name, const Value& input,
                                           const Args& args) override {
    // Looks the filter up by name when asked from library code, unlike CallFilter, which uses the
    // function the call site already holds. The call runs through nested, so it counts toward the
    // call limit.
    const FilterFn filter = find_filter(name);
    if (filter == nullptr) {
      return std::unexpected(unknown_filter(name));
    }
    return nested([&] { return filter(*this, input, args); });
  }

  std::expected<bool, Error> apply_test(std::string_view name, const Value& input,
                                        const Args& args) override {
    const TestFn test = find_test(name);
    if (test == nullptr) {
      return std::unexpected(unknown_test(name));
    }
    // Like apply_filter: found by name, and counted toward the call limit through nested.
    return nested([&] { return test(*this, input, args); });
  }

  // Macro frames, recursive loop frames, include frames and native calls in progress all count
  // toward one shared limit.
  bool at_call_limit() const { return frames_.size() + native_depth_ >= kMaxCallDepth; }

  // Runs a library entry that may come back into the render (`map` applying a filter), counting
  // it against the call limit like a macro call.
  template <class Call>
  auto nested(Call&& call) -> decltype(call()) {
    if (at_call_limit()) {
      return std::unexpected(recursion_limit());
    }
    ++native_depth_;
    // The count is restored on success and on error alike, because call() returns its error as a
    // value.
    auto result = call();
    --native_depth_;
    return result;
  }

  Value make_namespace(Mapping attributes) override {
    // Each namespace is kept in namespaces_ so the destructor can clear it.
    Value ns = Value::object(Value::Kind::Namespace, new Namespace(std::move(attributes)));
    namespaces_.push_back(ns);
    return ns;
  }

  void visit_variables(
      const std::function<void(std::string_view, const Value&)>& visit) const override {
    // Visits variables in the order lookup searches them: the current call's bindings from newest
    // to oldest, the running macro's closure, the top level, then the context.
    for (std::size_t i = bindings_.size(); i-- > lookup_base_;) {
      visit(p_.names[bindings_.name_at(i)], bindings_.value_at(i));
    }
    if (macro_ != nullptr) {
      for (std::size_t i = macro_->closure.size(); i-- > 0;) {
        visit(p_.names[macro_->closure.name_at(i)], macro_->closure.value_at(i));
      }
    }
    // When lookup_base_ is 0 the first loop has already walked the top level.
    if (lookup_base_ > 0) {
      for (std::size_t i = root_end(); i-- > 0;) {
        visit(p_.names[bindings_.name_at(i)], bindings_.value_at(i));
      }
    }
    if (context_ != nullptr) {
      for (const auto& [key, value] : *context_) {
        // Context values are converted afresh on each visit.
        visit(key, Value::from_json(value));
      }
    }
  }

  std::string_view template_name() const override { return p_.name; }

 private:
  using Status = std::expected<void, Error>;

  static Error unknown_filter(std::string_view name) {
    return Error(ErrorKind::UnknownFilter, "filter " + std::string(name) + " is unknown");
  }
  static Error unknown_test(std::string_view name) {
    return Error(ErrorKind::UnknownTest, "test " + std::string(name) + " is unknown");
  }

  // ---- stacks ----

  [[gnu::always_inline]] void push(Value&& value) { stack_.push_back(std::move(value)); }
  [[gnu::always_inline]] void push(const Value& value) { stack_.push_back(Value(value)); }
  Value pop() {
    Value value = std::move(stack_.back());
    stack_.pop_back();
    return value;
  }
  std::string& out() { return outputs_[capture_depth_]; }

  // Strings are escaped as they are; any other value is printed first and the printed text is
  // escaped.
  static void append_escaped(std::string& out, const Value& value) {
    if (value.is_string()) {
      append_escaped_html(out, value.as_string());
      return;
    }
    std::string printed;
    append_printed(printed, value);
    append_escaped_html(out, printed);
  }

  // End of the top-level scope: where the second scope begins, or all of bindings_ while only the
  // top scope exists.
  std::size_t root_end() const { return scopes_.size() > 1 ? scopes_[1] : bindings_.size(); }

  // The variable's value, or nothing: the scopes of the current call, the closure of the macro
  // running, the template's top level, then the context.
  std::optional<Value> lookup(std::uint32_t name) const {
    if (const Value* bound = find_binding(name)) {
      return *bound;
    }
    if (const json::Value* found = find_in_context(name)) {
      return Value::from_json(*found);
    }
    return std::nullopt;
  }

  // Example: inside a macro with lookup_base_ 10 and root_end 5, a name bound at 3 and at 7 has
  // newest 7, which is below 10 and belongs to the caller, so it is skipped. If the closure lacks
  // the name, the oldest binding, 3, lies in the top level and is returned.
  const Value* find_binding(std::uint32_t name) const {
    const std::size_t newest = bindings_.newest(name);
    if (newest != Bindings::kNone && newest >= lookup_base_) {
      return &bindings_.value_at(newest);
    }
    if (macro_ != nullptr) {
      if (const Value* captured = macro_->closure.find(name)) {
        return captured;
      }
    }
    // A name has at most one binding at the top level, and it is the oldest one.
    const std::size_t oldest = bindings_.oldest(name);
    // With lookup_base_ 0 the newest-binding check above has already covered the top level.
    if (lookup_base_ > 0 && oldest != Bindings::kNone && oldest < root_end()) {
      return &bindings_.value_at(oldest);
    }
    return nullptr;
  }

  const json::Value* find_in_context(std::uint32_t name) const {
    return context_ != nullptr ? context_->find(p_.names[name]) : nullptr;
  }

  // Same search as lookup, but pushes onto the stack, and an unknown name pushes the default
  // Value.
  void push_variable(std::uint32_t name) {
    if (const Value* bound = find_binding(name)) {
      push(*bound);
    } else if (const json::Value* found = find_in_context(name)) {
      push(Value::from_json(*found));
    } else {
      push(Value());
    }
  }

  // A name already bound in the innermost scope is overwritten; otherwise a new binding shadows
  // any outer one. An assignment inside a loop body's scope therefore leaves the outer variable
  // unchanged once the scope is popped.
  void store(std::uint32_t name, Value value) {
    if (bound_in_scope(name)) {
      bindings_.at(bindings_.newest(name)) = std::move(value);
    } else {
      bindings_.push(name, std::move(value));
    }
  }

  // True only when the name's newest binding lies in the innermost scope.
  bool bound_in_scope(std::uint32_t name) const {
    const std::size_t newest = bindings_.newest(name);
    return newest != Bindings::kNone && newest >= scopes_.back();
  }

  // Buffers are kept per depth and reused, so each capture starts by clearing whatever an earlier
  // capture at this depth left.
  void begin_capture() {
    ++capture_depth_;
    if (outputs_.size() <= capture_depth_) {
      outputs_.emplace_back();
    }
    outputs_[capture_depth_].clear();
  }
  // The captured text is copied out, so that the buffer keeps its capacity for the next capture.
  Value end_capture(bool safe) {
    Value text = Value::string(outputs_[capture_depth_], safe);
    --capture_depth_;
    return text;
  }

  // ---- calls ----

  // The arguments of a call whose values start at stack_[base]: positional ones, a spread
  // sequence, keyword ones, a spread mapping, in that order.
  std::expected<Args, Error> gather_args(const CallSite& call, std::size_t base) {
    std::size_t at = base;
    std::span<const Value> positional(stack_.data() + at, call.positional);
    at += call.positional;
    if (call.spread_args) {
      // A spread value that cannot be iterated ends the call with the error from Iteration::of.
      VT_ASSIGN_OR_RETURN(const Iteration& spread, Iteration::of(stack_[at]));
      spread_positional_.assign(positional.begin(), positional.end());
      for (std::size_t i = 0; i < spread.size(); ++i) {
        spread_positional_.push_back(spread.at(i));
      }
      positional = spread_positional_;
      ++at;
    }
    // keywords_ is reused from call to call, so it is emptied first.
    keywords_.clear();
    for (const std::string_view name : call.keywords) {
      keywords_.push_back({name, stack_[at++]});
    }
    if (call.spread_kwargs) {
      const Value& map = stack_[at];
      if (!map.is_mapping()) {
        return std::unexpected(
            Error(ErrorKind::InvalidOperation, "can only spread a mapping into keyword arguments"));
      }
      for (std::size_t i = 0; i < map.mapping_size(); ++i) {
        const Value key = map.mapping_key_at(i);
        if (!key.is_string()) {
          return std::unexpected(Error(ErrorKind::NonKey, "keyword names must be texts"));
        }
        // The key's text lives as long as the mapping, which stays on the stack.
        keywords_.push_back({key.as_string(), map.mapping_value_at(i)});
      }
    }
    return Args(positional, keywords_);
  }

  // Each spread flag adds one slot; for `f(a, *xs, k=v, **m)` this is 1 + 1 + 1 + 1 = 4.
  static std::size_t stack_slots(const CallSite& call) {
    return call.positional + call.keywords.size() + call.spread_args + call.spread_kwargs;
  }

  // Drops the call's slots from base upward, including the callee or input when the caller passes
  // base - 1, and leaves the result in their place.
  void finish_call(std::size_t base, Value result) {
    stack_.resize(base);
    push(std::move(result));
  }

  // Binds positional arguments to parameters in order, with extras going to varargs, and keywords
  // by name, with extras going to kwargs. A parameter with a default that received no argument
  // stays unbound, so a JumpIfBound on it in the body can tell. The body then runs with its output
  // captured, and Return makes that output the call's value.
  Status call_macro(const Value& callee, const Args& args, Value caller, bool safe_result,
                    std::size_t base, std::size_t return_pc, std::size_t& pc) {
    const auto* macro = static_cast<const MacroObject*>(callee.object_payload());
    const MacroDef& def = macro->def;
    if (at_call_limit()) {
      return std::unexpected(recursion_limit());
    }
    // The frame keeps the caller's bindings size, scopes, loops, lookup base and macro, for
    // return_from_macro to restore.
    frames_.push_back({FrameKind::Macro, return_pc, bindings_.size(), scopes_.size(), loops_.size(),
                       lookup_base_, macro_, safe_result});
    const std::size_t frame_base = bindings_.size();
    // A fresh scope makes bound_in_scope see only this call's parameters. This is how `m(1, a=2)`
    // for `macro m(a)` is caught as a duplicate.
    scopes_.push_back(frame_base);
    const std::span<const Value> positional = args.positional();
    std::vector<Value> extra_positional;
    for (std::size_t i = 0; i < positional.size(); ++i) {
      if (i < def.params.size()) {
        bindings_.push(def.params[i].name, positional[i]);
      } else if (def.takes_varargs) {
        extra_positional.push_back(positional[i]);
      } else {
        return std::unexpected(Error(ErrorKind::TooManyArguments));
      }
    }
    Mapping extra_keywords;
    for (const Keyword& keyword : args.keywords()) {
      const auto param =
          std::find_if(def.params.begin(), def.params.end(),
                       [&](const MacroParam& p) { return p_.names[p.name] == keyword.name; });
      if (param != def.params.end()) {
        if (bound_in_scope(param->name)) {
          return std::unexpected(Error(ErrorKind::TooManyArguments,
                                       "duplicate argument `" + std::string(keyword.name) + "`"));
        }
        bindings_.push(param->name, keyword.value);
      } else if (keyword.name == "caller" && def.takes_caller) {
        caller = keyword.value;
      } else if (def.takes_kwargs) {
        (void)extra_keywords.insert_or_assign(Value::string(std::string(keyword.name)),
                                              keyword.value);
      } else {
        return std::unexpected(
            Error(ErrorKind::TooManyArguments,
                  "unknown keyword argument `" + std::string(keyword.name) + "`"));
      }
    }
    // A parameter without a default that received no value is bound to the default Value.
    for (const MacroParam& param : def.params) {
      if (!param.has_default && !bound_in_scope(param.name)) {
        bindings_.push(param.name, Value());
      }
    }
    if (def.takes_varargs) {
      bindings_.push(p_.name_varargs, Value::sequence(std::move(extra_positional)));
    }
    if (def.takes_kwargs) {
      bindings_.push(p_.name_kwargs, Value::mapping(std::move(extra_keywords)));
    }
    if (def.takes_caller) {
      bindings_.push(p_.name_caller, std::move(caller));
    }
    // A macro sees itself under its own name, so that it can recurse wherever it was defined.
    if (def.name != p_.name_caller && !bound_in_scope(def.name)) {
      bindings_.push(def.name, callee);
    }
    // The argument slots are dropped only now, because positional and the keywords were read from
    // them until here.
    stack_.resize(base);
    // The caller's own variables become invisible, and later output goes into the macro's own
    // buffer.
    lookup_base_ = frame_base;
    macro_ = macro;
    begin_capture();
    pc = macro->body;
    return {};
  }

  // Pops the frame, turns the macro's captured output into the call's value, and puts back the
  // caller's bindings, scopes, lookup base and macro before resuming at the saved pc.
  Status return_from_macro(std::size_t& pc) {
    const Frame frame = frames_.back();
    frames_.pop_back();
    Value result = end_capture(frame.safe_result);
    bindings_.truncate(frame.binding_base);
    scopes_.resize(frame.scope_count);
    lookup_base_ = frame.lookup_base;
    macro_ = frame.macro;
    push(std::move(result));
    pc = frame.return_pc;
    return {};
  }

  // `loop(items)` inside a recursive loop: runs the loop's body again over `items`, one level
  // deeper, and gives its output as the call's value.
  Status call_loop(const Value& callee, const Args& args, bool safe_result, std::size_t base,
                   std::size_t return_pc, std::size_t& pc) {
    auto* loop = static_cast<LoopObject*>(callee.object_payload());
    if (!loop->recursive) {
      return std::unexpected(
          Error(ErrorKind::InvalidOperation, "cannot recurse outside of recursive loop"));
    }
    // Exactly one positional argument is accepted. `loop()` is a missing argument, while `loop(a,
    // b)` and `loop(a, k=1)` count as too many.
    if (!args.keywords().empty() || args.positional().size() != 1) {
      return std::unexpected(Error(args.positional().empty() ? ErrorKind::MissingArgument
                                                             : ErrorKind::TooManyArguments));
    }
    if (at_call_limit()) {
      return std::unexpected(recursion_limit());
    }
    Value items = args.positional()[0];
    frames_.push_back({FrameKind::RecursiveLoop, return_pc, bindings_.size(), scopes_.size(),
                       loops_.size(), lookup_base_, macro_, safe_result});
    stack_.resize(base);
    begin_capture();
    // The items are left for LoopBegin at the entry to pop, and next_loop_depth_ gives the new
    // loop its depth.
    push(std::move(items));
    next_loop_depth_ = loop->depth0 + 1;
    pc = loop->entry;
    return {};
  }

  // `cycle` and `changed` on a loop are handled here directly; a callable member of a mapping or
  // namespace is called. The object sits just below the arguments, hence base - 1.
  Status call_method(const CallSite& call, const Value& object, const Args& args, std::size_t base,
                     std::size_t return_pc, std::size_t& pc) {
    if (object.kind() == Value::Kind::Loop) {
      auto* loop = static_cast<LoopObject*>(object.object_payload());
      if (call.name == "cycle") {
        const auto values = args.positional();
        if (values.empty()) {
          return std::unexpected(Error(ErrorKind::MissingArgument));
        }
        // Example: on index0 4 with three values, 4 % 3 = 1 picks the second value.
        finish_call(base - 1, values[loop->index0() % values.size()]);
        ++pc;
        return {};
      }
      if (call.name == "changed") {
        std::vector<Value> values(args.positional().begin(), args.positional().end());
        // The first call, or a call with a different number of arguments, counts as changed;
        // otherwise the arguments are compared pairwise.
        bool changed = !loop->last_changed || loop->last_changed->size() != values.size();
        for (std::size_t i = 0; !changed && i < values.size(); ++i) {
          changed = !equals((*loop->last_changed)[i], values[i]);
        }
        loop->last_changed = std::move(values);
        finish_call(base - 1, Value::boolean(changed));
        ++pc;
        return {};
      }
    }
    if (object.is_undefined()) {
      return std::unexpected(Error(ErrorKind::UndefinedError));
    }
    if (object.is_mapping() || object.kind() == Value::Kind::Namespace) {
      auto member = get_attribute(object, call.name);
      if (member && is_callable(*member)) {
        return call_value(call, *member, args, base - 1, return_pc, pc);
      }
    }
    return std::unexpected(Error(
        ErrorKind::UnknownMethod,
        std::string(kind_name(object.kind())) + " has no method named " + std::string(call.name)));
  }

  static bool is_callable(const Value& value) {
    return value.kind() == Value::Kind::Macro || value.kind() == Value::Kind::Callable ||
           value.kind() == Value::Kind::Loop;
  }

  // Calls a macro, loop or callable value; `base` is where the call's stack slots (callee
  // included, when it is on the stack) begin.
  Status call_value(const CallSite& call, const Value& callee, const Args& args, std::size_t base,
                    std::size_t return_pc, std::size_t& pc) {
    // A call block pushed its caller with PushCaller; the call that belongs to it takes that
    // caller here.
    Value caller;
    if (call.with_caller && !callers_.empty()) {
      caller = std::move(callers_.back());
      callers_.pop_back();
    }
    switch (callee.kind()) {
      case Value::Kind::Macro:
        return call_macro(callee, args, std::move(caller), call.marks_safe, base, return_pc, pc);
      case Value::Kind::Loop:
        return call_loop(callee, args, call.marks_safe, base, return_pc, pc);
      case Value::Kind::Callable: {
        VT_ASSIGN_OR_RETURN(Value result,
                            nested([&] { return callee.as_callable()->call(*this, args); }));
        finish_call(base, std::move(result));
        pc = return_pc;
        return {};
      }
      default:
        return std::unexpected(Error(ErrorKind::InvalidOperation,
                                     std::string(kind_name(callee.kind())) + " is not callable"));
    }
  }

  // A variable of the called name takes precedence over the built-in function, and an undefined
  // variable counts as absent. insn.b holds the name's index.
  Status call_name(const Instruction& insn, std::size_t& pc) {
    const CallSite& call = p_.calls[insn.a];
    const std::size_t base = stack_.size() - stack_slots(call);
    VT_ASSIGN_OR_RETURN(const Args& args, gather_args(call, base));
    if (const auto variable = lookup(static_cast<std::uint32_t>(insn.b));
        variable && !variable->is_undefined()) {
      if (is_callable(*variable)) {
        return call_value(call, *variable, args, base, pc + 1, pc);
      }
      return std::unexpected(Error(ErrorKind::InvalidOperation,
                                   std::string(kind_name(variable->kind())) + " is not callable"));
    }
    if (call.function == nullptr) {
      return std::unexpected(
          Error(ErrorKind::UnknownFunction, std::string(call.name) + " is unknown"));
    }
    // Built-in functions take no caller, so one pushed for this call is discarded to keep callers_
    // in step with the calls.
    if (call.with_caller && !callers_.empty()) {
      callers_.pop_back();
    }
    VT_ASSIGN_OR_RETURN(Value result, nested([&] { return call.function(*this, args); }));
    finish_call(base, std::move(result));
    ++pc;
    return {};
  }

  // ---- loops ----

  Status loop_begin(const Instruction& insn, std::size_t pc) {
    VT_ASSIGN_OR_RETURN(Iteration items, Iteration::of(pop()));
    const std::size_t entry = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pc) + insn.b);
    loops_.push_back(Value::object(
        Value::Kind::Loop, new LoopObject(std::move(items), entry, insn.a == 1, next_loop_depth_)));
    next_loop_depth_ = 0;
    scopes_.push_back(bindings_.size());
    return {};
  }

  LoopObject& current_loop() { return *static_cast<LoopObject*>(loops_.back().object_payload()); }

  // ---- include, extends, import ----

  static bool names_template(const Value& name, std::string_view wanted) {
    if (name.is_string()) {
      return name.as_string() == wanted;
    }
    if (name.is_sequence()) {
      for (std::size_t i = 0; i < name.sequence_size(); ++i) {
        if (names_template(name.sequence_at(i), wanted)) {
          return true;
        }
      }
    }
    return false;
  }

  // Including this template runs the program again from its first instruction inside an Include
  // frame, until End returns to the instruction after this one. insn.a of 1 skips a template that
  // is not found instead of failing.
  Status include(const Instruction& insn, std::size_t& pc) {
    const Value name = pop();
    if (names_template(name, p_.name)) {
      if (at_call_limit()) {
        return std::unexpected(recursion_limit());
      }
      frames_.push_back({FrameKind::Include, pc + 1, bindings_.size(), scopes_.size(),
                         loops_.size(), lookup_base_, macro_, false});
      scopes_.push_back(bindings_.size());
      pc = 0;
      return {};
    }
    if (insn.a == 1) {
      ++pc;
      return {};
    }
    return std::unexpected(Error(ErrorKind::TemplateNotFound,
                                 "tried to include non-existing template " + quoted(name)));
  }

  // Texts are shown in double quotes; other values as they print.
  static std::string quoted(const Value& name) {
    std::string out;
    if (name.is_string()) {
      out += '"';
      out += name.as_string();
      out += '"';
    } else {
      append_printed(out, name);
    }
    return out;
  }

  // ---- the instruction loop ----

  [[gnu::always_inline]] Status step(const Instruction& insn, std::size_t& pc) {
    switch (insn.op) {
      case Op::EmitData:
        out() += p_.data[insn.a];
        break;
      case Op::Print:
        // insn.a of 1 asks for HTML escaping, which a value already marked safe skips.
        if (insn.a == 1 && !stack_.back().is_safe()) {
          append_escaped(out(), stack_.back());
        } else {
          append_printed(out(), stack_.back());
        }
        stack_.pop_back();
        break;
      case Op::LoadConst:
        push(p_.constants[insn.a]);
        break;
      case Op::LoadName:
        push_variable(insn.a);
        break;
      case Op::StoreName:
        store(insn.a, pop());
        break;
      // The target namespace lies below the value to assign.
      case Op::StoreAttr: {
        Value value = pop();
        const Value target = pop();
        Namespace* ns = target.as_namespace();
        if (ns == nullptr) {
          return std::unexpected(
              Error(ErrorKind::InvalidOperation,
                    "can only assign to namespaces, not " + std::string(kind_name(target.kind()))));
        }
        ns->set(p_.names[insn.a], std::move(value));
        break;
      }
      case Op::GetAttr: {
        Value& top = stack_.back();
        // The attribute replaces the object in its stack slot.
        VT_ASSIGN_OR_RETURN(top, get_attribute(top, p_.names[insn.a]));
        break;
      }
      case Op::GetItem: {
        const Value key = pop();
        Value& top = stack_.back();
        VT_ASSIGN_OR_RETURN(top, get_item(top, key));
        break;
      }
      // Bits 0, 1 and 2 of insn.a mark which bounds were pushed, in that order, so they are popped
      // from the highest bit down. Example: a of 5 pops the third bound into bounds[2], then the
      // first into bounds[0], and passes null for the second.
      case Op::Slice: {
        Value bounds[3];
        for (int i = 2; i >= 0; --i) {
          if (insn.a & (1u << i)) {
            bounds[i] = pop();
          }
        }
        VT_ASSIGN_OR_RETURN(stack_.back(), slice(stack_.back(), insn.a & 1 ? &bounds[0] : nullptr,
                                                 insn.a & 2 ? &bounds[1] : nullptr,
                                                 insn.a & 4 ? &bounds[2] : nullptr));
        break;
      }
      // The top insn.a values are moved into the list in stack order, so the value pushed first
      // becomes the first item.
      case Op::BuildList: {
        std::vector<Value> items(std::make_move_iterator(stack_.end() - insn.a),
                                 std::make_move_iterator(stack_.end()));
        stack_.resize(stack_.size() - insn.a);
        push(Value::sequence(std::move(items)));
        break;
      }
      case Op::BuildMap: {
        Mapping map;
        map.reserve(insn.a);
        // Keys and values alternate, so insn.a pairs take 2 * insn.a slots; an error from
        // inserting a key ends the step.
        const std::size_t base = stack_.size() - 2 * insn.a;
        for (std::size_t i = base; i < stack_.size(); i += 2) {
          if (auto status = map.insert_or_assign(std::move(stack_[i]), std::move(stack_[i + 1]));
              !status) {
            return status;
          }
        }
        stack_.resize(base);
        push(Value::mapping(std::move(map)));
        break;
      }
      // The length must match exactly. Items are pushed from last to first, so the first item ends
      // on top.
      case Op::Unpack: {
        const Value value = pop();
        auto items = Iteration::of(value);
        if (!items) {
          return std::unexpected(Error(ErrorKind::CannotUnpack,
                                       std::string(kind_name(value.kind())) + " is not iterable"));
        }
        if (items->size() != insn.a) {
          return std::unexpected(
              Error(ErrorKind::CannotUnpack, "sequence of wrong length (expected " +
                                                 std::to_string(insn.a) + ", got " +
                                                 std::to_string(items->size()) + ")"));
        }
        for (std::size_t i = items->size(); i-- > 0;) {
          push(items->at(i));
        }
        break;
      }
      case Op::Pop:
        stack_.pop_back();
        break;
      case Op::Swap:
        std::swap(stack_[stack_.size() - 1], stack_[stack_.size() - 2]);
        break;
      case Op::Negate:
      case Op::Plus: {
        VT_ASSIGN_OR_RETURN(stack_.back(), insn.op == Op::Negate ? negate(stack_.back())
                                                                 : unary_plus(stack_.back()));
        break;
      }
      case Op::Not:
        stack_.back() = Value::boolean(!is_true(stack_.back()));
        break;
      // With insn.b of 1, [left, right] becomes [right, result], keeping the right operand beneath
      // the result; otherwise it becomes [result].
      case Op::Binary: {
        Value right = pop();
        VT_ASSIGN_OR_RETURN(Value value,
                            apply_binary(static_cast<BinaryOp>(insn.a), stack_.back(), right));
        if (insn.b == 1) {
          stack_.back() = std::move(right);
          push(std::move(value));
        } else {
          stack_.back() = std::move(value);
        }
        break;
      }
      case Op::Jump:
        // Offsets are relative to this instruction and may be negative.
        pc = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pc) + insn.b);
        return {};
      case Op::JumpIfFalse: {
        const bool truth = is_true(stack_.back());
        stack_.pop_back();
        if (!truth) {
          pc = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pc) + insn.b);
          return {};
        }
        break;
      }
      // Short-circuit: when the jump is taken the tested value stays on the stack as the result;
      // otherwise it is popped and the next operand is evaluated.
      case Op::JumpIfFalseElsePop:
      case Op::JumpIfTrueElsePop:
        if (is_true(stack_.back()) == (insn.op == Op::JumpIfTrueElsePop)) {
          pc = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pc) + insn.b);
          return {};
        }
        stack_.pop_back();
        break;
      // The input sits just below the arguments. The function held by the call site is called
      // directly, without nested. insn.b of 1 inverts a test's result.
      case Op::CallFilter:
      case Op::CallTest: {
        const CallSite& call = p_.calls[insn.a];
        const std::size_t base = stack_.size() - stack_slots(call);
        VT_ASSIGN_OR_RETURN(const Args& args, gather_args(call, base));
        const Value& input = stack_[base - 1];
        if (insn.op == Op::CallFilter) {
          if (call.filter == nullptr) {
            return std::unexpected(unknown_filter(call.name));
          }
          VT_ASSIGN_OR_RETURN(Value result, call.filter(*this, input, args));
          finish_call(base - 1, std::move(result));
        } else {
          if (call.test == nullptr) {
            return std::unexpected(unknown_test(call.name));
          }
          VT_ASSIGN_OR_RETURN(const bool result, call.test(*this, input, args));
          finish_call(base - 1, Value::boolean(result != (insn.b == 1)));
        }
        break;
      }
      case Op::CallName:
        return call_name(insn, pc);
      case Op::CallMethod:
      case Op::CallValue: {
        const CallSite& call = p_.calls[insn.a];
        const std::size_t base = stack_.size() - stack_slots(call);
        VT_ASSIGN_OR_RETURN(const Args& args, gather_args(call, base));
        // A copy, so the callee stays alive after its slot is cleared by the call.
        const Value callee = stack_[base - 1];
        if (insn.op == Op::CallMethod) {
          return call_method(call, callee, args, base, pc + 1, pc);
        }
        // base - 1 makes the callee's own slot part of the slots the call replaces.
        return call_value(call, callee, args, base - 1, pc + 1, pc);
      }
      case Op::PushScope:
        scopes_.push_back(bindings_.size());
        break;
      case Op::PopScope:
        bindings_.truncate(scopes_.back());
        scopes_.pop_back();
        break;
      case Op::BeginCapture:
        begin_capture();
        break;
      case Op::EndCapture:
        push(end_capture(insn.a == 1));
        break;
      case Op::LoopBegin:
        VT_TRY(loop_begin(insn, pc));
        break;
      // went_on becomes true once an item has finished and LoopNext runs again. After the last
      // item the loop jumps to its end. Each item starts from an emptied loop scope with `loop`
      // bound afresh. Example: a `break` during the first of two items leaves went_on false.
      case Op::LoopNext: {
        LoopObject& loop = current_loop();
        loop.went_on = loop.started != 0;
        if (loop.started == loop.items.size()) {
          pc = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pc) + insn.b);
          return {};
        }
        bindings_.truncate(scopes_.back());
        bindings_.push(p_.name_loop, loops_.back());
        push(loop.items.at(loop.started++));
        break;
      }
      case Op::LoopEnd: {
        // A loop that ran jumps past its `else` part; one that did not falls through into it.
        const bool ran = current_loop().went_on;
        loops_.pop_back();
        bindings_.truncate(scopes_.back());
        scopes_.pop_back();
        if (ran) {
          pc = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pc) + insn.b);
          return {};
        }
        break;
      }
      case Op::LoopReturn:
        // Returns only when the top frame is a recursive loop call whose own loop has just ended;
        // at the outermost loop this does nothing.
        if (!frames_.empty() && frames_.back().kind == FrameKind::RecursiveLoop &&
            frames_.back().loop_count == loops_.size()) {
          const Frame frame = frames_.back();
          frames_.pop_back();
          push(end_capture(frame.safe_result));
          pc = frame.return_pc;
          return {};
        }
        break;
      case Op::FilterBegin: {
        VT_ASSIGN_OR_RETURN(Iteration items, Iteration::of(pop()));
        filters_.push_back(FilterState{std::move(items), 0, Value(), {}});
        break;
      }
      case Op::FilterNext: {
        FilterState& filter = filters_.back();
        if (filter.next == filter.items.size()) {
          pc = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pc) + insn.b);
          return {};
        }
        filter.current = filter.items.at(filter.next++);
        push(filter.current);
        break;
      }
      case Op::FilterKeep:
        if (is_true(stack_.back())) {
          filters_.back().kept.push_back(std::move(filters_.back().current));
        }
        stack_.pop_back();
        break;
      case Op::FilterEnd:
        push(Value::sequence(std::move(filters_.back().kept)));
        filters_.pop_back();
        break;
      // The closure copies the running macro's closure first, then the bindings of the enclosing
      // scopes, so a later binding of a name replaces an earlier one.
      case Op::MakeMacro: {
        Closure closure;
        // At the top level the macro reads the variables live; elsewhere it keeps a copy of
        // the scopes around it, the innermost value of each name.
        if (macro_ != nullptr) {
          for (std::size_t i = 0; i < macro_->closure.size(); ++i) {
            closure.set(macro_->closure.name_at(i), macro_->closure.value_at(i));
          }
        }
        // Inside a macro the copy starts at the call's own variables; outside, it starts just past
        // the top level, whose variables the macro reads live.
        for (std::size_t i = lookup_base_ > 0 ? lookup_base_ : root_end(); i < bindings_.size();
             ++i) {
          closure.set(bindings_.name_at(i), bindings_.value_at(i));
        }
        const std::size_t body = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pc) + insn.b);
        push(Value::object(Value::Kind::Macro,
                           new MacroObject(p_.macros[insn.a], p_, body, std::move(closure))));
        break;
      }
      // Jumps when the name already has a binding in the innermost scope.
      case Op::JumpIfBound:
        if (bound_in_scope(insn.a)) {
          pc = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(pc) + insn.b);
          return {};
        }
        break;
      case Op::Return:
        return return_from_macro(pc);
      // Held until the next call with a caller takes it.
      case Op::PushCaller:
        callers_.push_back(pop());
        break;
      case Op::Include:
        return include(insn, pc);
      // Only this program exists for the machine, so any other name is reported as not found.
      case Op::Extends:
      case Op::Import: {
        const Value name = pop();
        if (names_template(name, p_.name)) {
          // This very template would run again from its start, reach the same statement and
          // start over, without end.
          return std::unexpected(recursion_limit());
        }
        return std::unexpected(Error(
            ErrorKind::TemplateNotFound,
            insn.op == Op::Extends ? "template " + quoted(name) + " does not exist"
                                   : "tried to import non-existing template " + quoted(name)));
      }
      case Op::End:
        // An included run of this template ends by returning to the including one with its
        // bindings and scopes restored; otherwise the render is finished.
        if (!frames_.empty() && frames_.back().kind == FrameKind::Include) {
          const Frame frame = frames_.back();
          frames_.pop_back();
          bindings_.truncate(frame.binding_base);
          scopes_.resize(frame.scope_count);
          pc = frame.return_pc;
          return {};
        }
        finished_ = true;
        return {};
    }
    // Reached by every instruction that did not set pc itself.
    ++pc;
    return {};
  }

  const Program& p_;
  const json::Object* context_;
  // Operands and intermediate results of the running instructions.
  ValueStack stack_;
  // Every variable binding, outermost first; scopes_, frames_ and lookup_base_ mark its parts.
  Bindings bindings_;
  // Start of each variable scope in bindings_; the first is the template's top level.
  std::vector<std::size_t> scopes_;
  // One entry per macro call, recursive loop call or self-include in progress, innermost last.
  std::vector<Frame> frames_;
  // The LoopObject values of the active loops, innermost last.
  std::vector<Value> loops_;
  // One entry per `for ... if` filtering in progress, innermost last.
  std::vector<FilterState> filters_;
  std::vector<Value> callers_;
  // One buffer per capture depth, reused across captures; index 0 holds the final output.
  std::vector<std::string> outputs_;
  std::size_t capture_depth_ = 0;
  // Where the running call's own variables begin; 0 outside macros.
  std::size_t lookup_base_ = 0;
  // The running macro, whose closure lookup searches; null outside macros.
  const MacroObject* macro_ = nullptr;
  // Native calls in progress through nested, counted with frames_ against the call limit.
  std::size_t native_depth_ = 0;
  // Depth for the next LoopBegin, set by call_loop and reset to 0 by LoopBegin.
  std::size_t next_loop_depth_ = 0;
  // Every namespace made, cleared by the destructor.
  std::vector<Value> namespaces_;
  // Scratch vectors reused by gather_args from one call to the next.
  std::vector<Value> spread_positional_;
  std::vector<Keyword> keywords_;
  // Set by End when no Include frame is left to return to; it stops run.
  bool finished_ = false;
};

}  // namespace

// Each render gets a fresh Machine, so no state carries over between renders.
std::expected<std::string, Error> run_program(const Program& program, const json::Value& context) {
  Machine machine(program, context);
  return machine.run();
}

}  // namespace vt::jinja
