/*
 * Renders a parsed Program to a string by walking its node tree once per call. block runs nodes in
 * order and returns a Flow, so that a break or continue ends every enclosing block up to the loop
 * that handles it. An error gains each enclosing node's trace on the way out. Variables are read
 * and written through Scope slots, which loops set and restore around their bodies. Cycle
 * positions, where named for loops stopped, the last ifchanged output and the chain of running for
 * loops live in the Renderer, so each render_program call starts with empty state.
 */
#include "liquid/render.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/key_hash.h"
#include "liquid/loop_state.h"
#include "liquid/number.h"
#include "liquid/scope.h"
#include "liquid/value.h"
#include "util/try.h"

namespace vt::liquid {

namespace {

enum class Flow { Normal, Break, Continue };

// Values read only are taken as `const Value&` from VT_ASSIGN_OR_RETURN: the reference names the
// value inside the call's result, which lives to the end of the block, so nothing is moved.

// What a loop walks: the part of its collection that `offset` and `limit` leave, read one item at
// a time, so that a loop over a range costs only the items it visits.
struct LoopItems {
  // An array, a range, an object (whose items are [key, value] pairs) or a non-empty text (the
  // one item).
  Value collection;
  // begin is the index of the first item left after the offset, and count is how many items follow
  // it.
  Count begin = 0;
  Count count = 0;
  bool reversed = false;

  // With reversed, i counts from the far end: for begin 2 and count 3, i=0 reads item 4 and i=2
  // reads item 2. A text is its own single item.
  Value operator[](Count i) const {
    const Count at = begin + (reversed ? count - 1 - i : i);
    if (collection.kind() == Value::Kind::Object) {
      return collection.entry(static_cast<std::size_t>(at));
    }
    return collection.kind() == Value::Kind::String ? collection : collection.at(at);
  }
};

class Renderer {
 public:
  Renderer(const Program& program, const json::Object& globals)
      : program_(program), scope_(program.slot_names.size(), globals) {}

  std::expected<std::string, Error> run() {
    std::string out;
    out.reserve(program_.source.size() * 2);
    // The root's Flow is dropped, so a top-level break or continue simply ends the output at that
    // point.
    VT_TRY(block(program_.root, out));
    return out;
  }

 private:
  std::expected<Flow, Error> block(Block nodes, std::string& out);
  std::expected<Flow, Error> node(const Node& node, std::string& out);
  std::expected<Flow, Error> conditional(const IfNode& node, std::string& out);
  std::expected<Flow, Error> case_of(const CaseNode& node, std::string& out);
  std::expected<Flow, Error> for_loop(const LoopNode& node, std::string& out);
  std::expected<Flow, Error> tablerow(const LoopNode& node, std::string& out);
  std::expected<void, Error> cycle(const CycleNode& node, std::string& out);

  std::expected<Value, Error> value(const Expr& expr) { return scope_.value(expr); }
  std::expected<Value, Error> pipeline(const Pipeline& pipeline);
  std::expected<bool, Error> term(const Comparison& term);
  std::expected<bool, Error> condition(const Condition& condition);
  // The items a loop walks, sliced by its `offset` and `limit`.
  std::expected<LoopItems, Error> loop_items(const LoopNode& node);
  // A loop's `limit`, `offset` or `cols`; nullopt when it is nil (as if not given).
  std::expected<std::optional<std::int64_t>, Error> integer_argument(const Expr* expr,
                                                                     std::string_view name);

  const Program& program_;
  Scope scope_;
  // The innermost running for loop.
  std::shared_ptr<const LoopState> current_for_;
  // Holds the next position of each cycle, keyed by its group's output or by its values' source
  // text.
  std::unordered_map<std::string, std::size_t, json::KeyHash> cycles_;
  // Where each for loop, by name, stopped: what `offset: continue` starts from.
  std::unordered_map<std::string, Count, json::KeyHash> loop_offsets_;
  // Shared by every ifchanged node in the render.
  std::string last_ifchanged_;
  // Tells "nothing rendered yet" apart from an earlier empty output, so the first ifchanged always
  // writes.
  bool ifchanged_seen_ = false;
};

std::expected<Value, Error> Renderer::pipeline(const Pipeline& pipeline) {
  VT_ASSIGN_OR_RETURN(Value current, value(*pipeline.value));
  // Each filter receives the previous result and its arguments, evaluated left to right. The first
  // failure stops the chain, and its error names the filter.
  for (const FilterCall& call : pipeline.filters) {
    std::array<Value, kMaxFilterArgs> args;
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      VT_ASSIGN_OR_RETURN(args[i], value(*call.args[i]));
    }
    FilterArgs filter_args{std::span<const Value>(args.data(), call.args.size())};
    if (call.allow_false != nullptr) {
      VT_ASSIGN_OR_RETURN(const Value& flag, value(*call.allow_false));
      // allow_false is passed as the truthiness of its value.
      filter_args.allow_false = flag.truthy();
    }
    std::expected<Value, Error> filtered = call.spec->function(current, filter_args);
    if (!filtered) {
      filtered.error().add_detail("filter", std::string(call.spec->name));
      return filtered;
    }
    current = std::move(*filtered);
  }
  return current;
}

std::expected<bool, Error> Renderer::term(const Comparison& term) {
  using Op = Comparison::Op;
  if (term.op == Op::Truth) {
    // A bare condition on something absent is false rather than an error.
    Lookup found = scope_.lookup(*term.left);
    // An absent value gives false rather than an error.
    return found && found->truthy();
  }
  VT_ASSIGN_OR_RETURN(const Value& left, value(*term.left));
  VT_ASSIGN_OR_RETURN(const Value& right, value(*term.right));
  switch (term.op) {
    case Op::Equal:
      return equal(left, right);
    case Op::NotEqual:
      return !equal(left, right);
    case Op::Contains:
      return contains(left, right);
    default:
      break;
  }
  // Values that order cannot rank make every ordering comparison false. So both `a < b` and `a >=
  // b` can be false.
  const std::optional<int> ordering = order(left, right);
  if (!ordering) {
    return false;
  }
  switch (term.op) {
    case Op::Less:
      return *ordering < 0;
    case Op::Greater:
      return *ordering > 0;
    case Op::LessEqual:
      return *ordering <= 0;
    default:
      return *ordering >= 0;
  }
}

std::expected<bool, Error> Renderer::condition(const Condition& condition) {
  // Left to right with short cuts, which is the grouping from the right.
  for (std::size_t i = 0;; ++i) {
    VT_ASSIGN_OR_RETURN(const bool holds, term(condition.terms[i]));
    if (i + 1 == condition.terms.size()) {
      return holds;
    }
    const bool is_and = condition.terms[i].join == Comparison::Join::And;
    if (holds != is_and) {
      return holds;
    }
  }
}

std::expected<Flow, Error> Renderer::block(Block nodes, std::string& out) {
  for (const Node* child : nodes) {
    auto flow = node(*child, out);
    if (!flow) {
      // Each level of nesting adds its node's trace, so an error collects the path of tags it
      // passed through.
      flow.error().add_trace(std::string(child->trace));
      return flow;
    }
    if (*flow != Flow::Normal) {
      return flow;
    }
  }
  return Flow::Normal;
}

std::expected<Flow, Error> Renderer::node(const Node& node, std::string& out) {
  switch (node.kind) {
    case Node::Kind::Text:
      out += static_cast<const TextNode&>(node).text;
      return Flow::Normal;
    case Node::Kind::Output: {
      const Pipeline& p = static_cast<const OutputNode&>(node).pipeline;
      VT_ASSIGN_OR_RETURN(const Value& result, p.filters.empty() ? value(*p.value) : pipeline(p));
      append_output(result, out);
      return Flow::Normal;
    }
    case Node::Kind::Assign: {
      const auto& assign = static_cast<const AssignNode&>(node);
      VT_ASSIGN_OR_RETURN(Value result, pipeline(assign.pipeline));
      scope_.assign(assign.slot, std::move(result));
      return Flow::Normal;
    }
    case Node::Kind::Capture: {
      const auto& capture = static_cast<const CaptureNode&>(node);
      std::string captured;
      // The output goes to a separate string, so nothing reaches `out`. A break or continue inside
      // is passed on after the text so far has been stored.
      VT_ASSIGN_OR_RETURN(const Flow flow, block(capture.body, captured));
      scope_.assign(capture.slot, Value::text(std::move(captured)));
      return flow;
    }
    case Node::Kind::Increment:
    case Node::Kind::Decrement: {
      // Increment writes the value and then raises it; decrement lowers it first and writes the
      // new value. From 0, increment writes 0 and leaves 1, while decrement writes -1 and leaves
      // -1.
      std::int64_t& counter = scope_.counter(static_cast<const CounterNode&>(node).slot);
      const bool increment = node.kind == Node::Kind::Increment;
      if (!increment) {
        --counter;
      }
      append_output(Value::integer(counter), out);
      if (increment) {
        ++counter;
      }
      return Flow::Normal;
    }
    case Node::Kind::Cycle:
      VT_TRY(cycle(static_cast<const CycleNode&>(node), out));
      return Flow::Normal;
    case Node::Kind::If:
    case Node::Kind::Unless:
      return conditional(static_cast<const IfNode&>(node), out);
    case Node::Kind::Case:
      return case_of(static_cast<const CaseNode&>(node), out);
    case Node::Kind::For:
      return for_loop(static_cast<const LoopNode&>(node), out);
    case Node::Kind::Tablerow:
      return tablerow(static_cast<const LoopNode&>(node), out);
    case Node::Kind::Ifchanged: {
      std::string rendered;
      VT_ASSIGN_OR_RETURN(const Flow flow,
                          block(static_cast<const BodyNode&>(node).body, rendered));
      // The body is always rendered, so its assignments and counters take effect even when nothing
      // is written.
      if (!ifchanged_seen_ || rendered != last_ifchanged_) {
        out += rendered;
        last_ifchanged_ = std::move(rendered);
        ifchanged_seen_ = true;
      }
      return flow;
    }
    case Node::Kind::Break:
      return Flow::Break;
    case Node::Kind::Continue:
      return Flow::Continue;
    case Node::Kind::Partial:
      return std::unexpected(
          Error("Partial templates are not supported")
              .with_detail("partial", std::string(static_cast<const PartialNode&>(node).name)));
  }
  // Reached only for a kind the switch does not list.
  return Flow::Normal;
}

std::expected<Flow, Error> Renderer::conditional(const IfNode& node, std::string& out) {
  for (std::size_t i = 0; i < node.branches.size(); ++i) {
    const Branch& branch = node.branches[i];
    auto holds = condition(branch.condition);
    if (!holds) {
      // The node's own trace is added by block; the trace of an elsif is added here so the error
      // points at that elsif.
      if (i > 0) {
        holds.error().add_trace(std::string(branch.trace));
      }
      return std::unexpected(std::move(holds.error()));
    }
    // Only the first condition of an unless is negated, so `unless a ... elsif b` takes the elsif
    // branch when a holds and b holds.
    const bool taken = (i == 0 && node.kind == Node::Kind::Unless) ? !*holds : *holds;
    if (taken) {
      return block(branch.body, out);
    }
  }
  return block(node.otherwise, out);
}

std::expected<Flow, Error> Renderer::case_of(const CaseNode& node, std::string& out) {
  // Without a `when` the subject is compared with nothing, so it is not read: its absence is no
  // error.
  if (node.whens.empty()) {
    return block(node.otherwise, out);
  }
  // Every when whose values match is rendered, in order, not only the first one. The else body is
  // rendered only when no when matched.
  VT_ASSIGN_OR_RETURN(const Value& subject, value(*node.subject));
  bool matched = false;
  for (const When& when : node.whens) {
    bool hit = false;
    for (const Expr* candidate : when.values) {
      auto v = value(*candidate);
      if (!v) {
        v.error().add_trace(std::string(when.trace));
        return std::unexpected(std::move(v.error()));
      }
      // Once a value matches, the rest of that when's values are not evaluated.
      if (equal(subject, *v)) {
        hit = true;
        break;
      }
    }
    if (hit) {
      matched = true;
      VT_ASSIGN_OR_RETURN(const Flow flow, block(when.body, out));
      // A break or continue from one when skips all the whens after it.
      if (flow != Flow::Normal) {
        return flow;
      }
    }
  }
  if (!matched) {
    return block(node.otherwise, out);
  }
  return Flow::Normal;
}

std::expected<std::optional<std::int64_t>, Error> Renderer::integer_argument(
    const Expr* expr, std::string_view name) {
  if (expr == nullptr) {
    return std::nullopt;
  }
  VT_ASSIGN_OR_RETURN(const Value& given, value(*expr));
  if (given.is_nil()) {
    return std::nullopt;
  }
  // A float is truncated, and a text must hold a whole integer. Booleans, arrays, objects and a
  // text like "2.5" are errors.
  std::optional<std::int64_t> integer = to_integer(given);
  if (!integer) {
    return std::unexpected(Error("Invalid loop argument")
                               .with_detail("argument", std::string(name))
                               .with_detail("value", to_output(given)));
  }
  return *integer;
}

std::expected<LoopItems, Error> Renderer::loop_items(const LoopNode& node) {
  VT_ASSIGN_OR_RETURN(Value collection, value(*node.collection));
  VT_ASSIGN_OR_RETURN(const std::optional<std::int64_t> offset_arg,
                      integer_argument(node.offset, "offset"));
  // A negative offset counts as 0.
  Count offset = static_cast<Count>(std::max<std::int64_t>(offset_arg.value_or(0), 0));
  std::string loop_name;
  if (program_.continues_loops && node.kind == Node::Kind::For) {
    // Only when the program uses `offset: continue` are for loops named, as variable-collection
    // text such as `item-products`. Every loop with that name then records where it stopped.
    loop_name = std::string(node.variable_name) + "-" + std::string(node.collection->text);
    if (node.offset_continue) {
      // A name that has not been seen before starts at 0.
      offset = loop_offsets_[loop_name];
    }
  }
  VT_ASSIGN_OR_RETURN(const std::optional<std::int64_t> limit,
                      integer_argument(node.limit, "limit"));
  Count length = 0;
  switch (collection.kind()) {
    case Value::Kind::Array:
    case Value::Kind::Range:
      length = collection.length();
      break;
    case Value::Kind::Object:
      length = collection.as_object().size();
      break;
    case Value::Kind::String:
      length = collection.as_text().empty() ? 0 : 1;
      break;
    // Any other kind, such as a number or nil, yields no items, so a for loop renders its else.
    default:
      break;
  }
  // For length 10, offset 3 and limit 4, begin is 3 and count is 4, and the stop recorded is 7. An
  // offset past the end gives count 0, and a negative limit also gives 0.
  LoopItems items{std::move(collection), std::min(offset, length), 0, node.reversed};
  items.count = length - items.begin;
  if (limit) {
    items.count = std::min(items.count, static_cast<Count>(std::max<std::int64_t>(*limit, 0)));
  }
  if (!loop_name.empty()) {
    // This records the end of the slice, not where a break ended the loop.
    loop_offsets_[loop_name] = items.begin + items.count;
  }
  return items;
}

std::expected<Flow, Error> Renderer::for_loop(const LoopNode& node, std::string& out) {
  VT_ASSIGN_OR_RETURN(const LoopItems items, loop_items(node));
  if (items.count == 0) {
    // The else body runs with no loop state and the variable left untouched.
    return block(node.otherwise, out);
  }
  auto state = std::make_shared<LoopState>(
      LoopState{&node, node.variable_name, node.collection->text, items.count});
  // The new state links to the state of the enclosing for loop, which becomes current again on
  // exit, so nested loops form a chain.
  state->parent = std::move(current_for_);
  current_for_ = state;
  // The previous contents of the slots are saved and put back after the loop, even when the body
  // fails.
  auto saved_variable = scope_.set_local(node.variable, Value());
  auto saved_loop = scope_.set_local(node.loop_slot, Value::loop(state));
  std::expected<Flow, Error> result = Flow::Normal;
  for (Count i = 0; i < items.count; ++i) {
    scope_.next_item(node.variable, items[i]);
    auto flow = block(node.body, out);
    if (!flow) {
      result = std::move(flow);
      break;
    }
    // A Continue just moves on to the next item, so index0 advances after every pass except one
    // ended by break.
    if (*flow == Flow::Break) {
      break;
    }
    ++state->index0;
  }
  scope_.restore(node.loop_slot, std::move(saved_loop));
  scope_.restore(node.variable, std::move(saved_variable));
  current_for_ = state->parent;
  return result;
}

std::expected<Flow, Error> Renderer::tablerow(const LoopNode& node, std::string& out) {
  VT_ASSIGN_OR_RETURN(const LoopItems items, loop_items(node));
  auto shared = std::make_shared<LoopState>(
      LoopState{&node, node.variable_name, node.collection->text, items.count});
  LoopState& state = *shared;
  VT_ASSIGN_OR_RETURN(const std::optional<std::int64_t> cols, integer_argument(node.cols, "cols"));
  // Without cols, or with cols nil, all items go in one row. Zero or a negative value gives 0.
  state.cols = !cols ? state.length : *cols > 0 ? static_cast<Count>(*cols) : 0;
  auto saved_variable = scope_.set_local(node.variable, Value());
  auto saved_loop = scope_.set_local(node.loop_slot, Value::loop(shared));
  std::expected<Flow, Error> result = Flow::Normal;
  // A row is opened even for an empty collection, which writes `<tr class="row1">\n</tr>\n`.
  out += "<tr class=\"row1\">\n";
  for (Count i = 0; i < items.count; ++i) {
    scope_.next_item(node.variable, items[i]);
    out += "<td class=\"col";
    append_output(count_value(state.col), out);
    out += "\">";
    auto flow = block(node.body, out);
    if (!flow) {
      result = std::move(flow);
      break;
    }
    out += "</td>";
    if (*flow == Flow::Break) {
      break;
    }
    // Prevents opening an empty row after the final item. With 4 items and 2 cols, row2 opens
    // after item 2, and nothing opens after item 4.
    const bool last = state.index0 == state.length - 1;
    if (state.col == state.cols && !last) {
      out += "</tr>\n<tr class=\"row";
      append_output(count_value(state.row + 1), out);
      out += "\">";
    }
    ++state.index0;
    if (state.col == state.cols) {
      state.col = 1;
      ++state.row;
    } else {
      ++state.col;
    }
  }
  // The closing tag is written after a break, but not after an error.
  if (result) {
    out += "</tr>\n";
  }
  scope_.restore(node.loop_slot, std::move(saved_loop));
  scope_.restore(node.variable, std::move(saved_variable));
  return result;
}

std::expected<void, Error> Renderer::cycle(const CycleNode& node, std::string& out) {
  std::string key;
  if (node.group != nullptr) {
    VT_ASSIGN_OR_RETURN(const Value& group, value(*node.group));
    // The key is the group's output, so the groups 1 and "1" share one position.
    key = to_output(group);
  } else {
    key = node.values_text;
  }
  std::size_t& position = cycles_[key];
  // A new key starts at 0, and the modulo wraps it. With the values a, b and c, the fourth call
  // writes a.
  VT_ASSIGN_OR_RETURN(const Value& item, value(*node.values[position % node.values.size()]));
  append_output(item, out);
  ++position;
  return {};
}

}  // namespace

std::expected<std::string, Error> render_program(const Program& program,
                                                 const json::Object& globals) {
  return Renderer(program, globals).run();
}

}  // namespace vt::liquid
