// The machine that runs a compiled template. Values, variables, calls, loops and output captures
// live on explicit stacks, so a template's nesting and recursion never deepen the C++ stack; the
// depth of calls is a counter with a fixed limit.
#pragma once

#include <expected>
#include <string>

#include "jinja/error.h"
#include "jinja/program.h"
#include "json/value.h"

namespace vt::jinja {

// Nested macro calls, recursive loop calls, includes and library re-entries beyond which a
// render fails with "recursion limit exceeded".
inline constexpr std::size_t kMaxCallDepth = 500;

// Renders `program` against `context` (an object; any other value gives no variables).
std::expected<std::string, Error> run_program(const Program& program, const json::Value& context);

}  // namespace vt::jinja
