#include "liquid/loop_state.h"

#include <string>

#include "liquid/ast.h"

namespace vt::liquid {

std::optional<Value> loop_member(const LoopState& loop, std::string_view name) {
  const bool tablerow = loop.node->kind == Node::Kind::Tablerow;
  if (name == "length")
    return Value::integer(loop.length);
  if (name == "index")
    return Value::integer(loop.index0 + 1);
  if (name == "index0")
    return Value::integer(loop.index0);
  if (name == "rindex")
    return Value::integer(loop.length - loop.index0);
  if (name == "rindex0")
    return Value::integer(loop.length - loop.index0 - 1);
  if (name == "first")
    return Value::boolean(loop.index0 == 0);
  if (name == "last")
    return Value::boolean(loop.index0 == loop.length - 1);
  if (!tablerow) {
    if (name == "name") {
      return Value::text(std::string(loop.variable) + "-" + std::string(loop.collection));
    }
    if (name == "parentloop") {
      return loop.parent != nullptr ? Value::loop(loop.parent) : Value();
    }
    return std::nullopt;
  }
  if (name == "col")
    return Value::integer(loop.col);
  if (name == "col0")
    return Value::integer(loop.col - 1);
  if (name == "col_first")
    return Value::boolean(loop.col == 1);
  if (name == "col_last")
    return Value::boolean(loop.col == loop.cols);
  if (name == "row")
    return Value::integer(loop.row);
  return std::nullopt;
}

}  // namespace vt::liquid
