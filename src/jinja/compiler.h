// The compiler: parses the tokens of a template and writes the machine's instructions in the same
// pass, with no syntax tree in between. Nesting of the source is bounded, so the recursive descent
// stays shallow.
#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "jinja/error.h"
#include "jinja/program.h"

namespace vt::jinja {

// Source nesting (expressions within expressions, blocks within blocks) beyond which a template
// does not compile.
inline constexpr int kMaxSourceNesting = 150;

// Compiles `source` (copied into the program) under `name`. Fails with "syntax error" and the
// line, or "bad string escape".
std::expected<std::unique_ptr<Program>, Error> compile(std::string_view name,
                                                       std::string_view source);

}  // namespace vt::jinja
