/*
 * Answers one member lookup on `forloop` or `tablerowloop`. The members shared by both kinds come
 * first, then `name` and `parentloop` for for loops only, then the column and row members for
 * tablerows only. A name the loop lacks gives nullopt.
 */
#include "liquid/loop_state.h"

#include <string>

#include "liquid/ast.h"
#include "liquid/number.h"

namespace vt::liquid {

std::optional<Value> loop_member(const LoopState& loop, std::string_view name) {
  const bool tablerow = loop.node->kind == Node::Kind::Tablerow;
  // Signed: a loop kept past its end has an index beyond its length.
  const auto length = static_cast<__int128>(loop.length);
  const auto index0 = static_cast<__int128>(loop.index0);
  if (name == "length")
    return count_value(length);
  if (name == "index")
    return count_value(index0 + 1);
  if (name == "index0")
    return count_value(index0);
  if (name == "rindex")
    return count_value(length - index0);
  if (name == "rindex0")
    return count_value(length - index0 - 1);
  if (name == "first")
    return Value::boolean(index0 == 0);
  if (name == "last")
    return Value::boolean(index0 == length - 1);
  if (!tablerow) {
    if (name == "name") {
      // For "for item in products" this gives "item-products".
      return Value::text(std::string(loop.variable) + "-" + std::string(loop.collection));
    }
    if (name == "parentloop") {
      // The outermost loop gives nil.
      return loop.parent != nullptr ? Value::loop(loop.parent) : Value();
    }
    return std::nullopt;
  }
  if (name == "col")
    return count_value(loop.col);
  // `col` counts from 1, so col0 is one less.
  if (name == "col0")
    return count_value(loop.col - 1);
  if (name == "col_first")
    return Value::boolean(loop.col == 1);
  if (name == "col_last")
    return Value::boolean(loop.col == loop.cols);
  if (name == "row")
    return count_value(loop.row);
  return std::nullopt;
}

}  // namespace vt::liquid
