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
  std::int64_t length = 0;
  std::int64_t index0 = 0;
  // The enclosing for loop, for `forloop.parentloop`.
  std::shared_ptr<const LoopState> parent = nullptr;
  // Tablerow loops only.
  std::int64_t cols = 0;
  std::int64_t col = 1;
  std::int64_t row = 1;
};

// A member of `forloop` or `tablerowloop`; nullopt for a name the loop does not have.
std::optional<Value> loop_member(const LoopState& loop, std::string_view name);

}  // namespace vt::liquid
