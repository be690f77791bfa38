// What `forloop` and `tablerowloop` show of a running loop.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "liquid/value.h"

namespace vt::liquid {

struct LoopNode;

struct LoopState {
  const LoopNode* node;
  // The loop's `name`: the variable and the collection as written.
  std::string_view variable;
  std::string_view collection;
  // A loop over a range may have 2^64 items.
  Count length = 0;
  Count index0 = 0;
  // The enclosing for loop, for `forloop.parentloop`.
  std::shared_ptr<const LoopState> parent = nullptr;
  // Tablerow loops only; `cols` 0 never ends a row.
  Count cols = 0;
  Count col = 1;
  Count row = 1;
};

// A member of `forloop` or `tablerowloop`; nullopt for a name the loop does not have.
std::optional<Value> loop_member(const LoopState& loop, std::string_view name);

}  // namespace vt::liquid
