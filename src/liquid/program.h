// A parsed template: its own copy of the source, the arena holding the tree, and the names of
// the variables it reads or writes, one render-scope slot each.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "liquid/arena.h"
#include "liquid/ast.h"
#include "liquid/error.h"

namespace vt::liquid {

// How deeply blocks, and brackets inside expressions, may nest.
inline constexpr std::size_t kMaxNesting = 100;

struct Program {
  std::string source;
  Arena arena;
  Block root;
  std::vector<std::string_view> slot_names;
  // Some loop has `offset: continue`, so renders record where loops stop.
  bool continues_loops = false;
};

std::expected<std::unique_ptr<Program>, Error> parse_program(std::string_view source);

}  // namespace vt::liquid
