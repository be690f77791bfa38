// A compiled program as text, one instruction a line, for tests and for reading what the compiler
// wrote: where code was moved and where each jump lands.
#pragma once

#include <string>
#include <string_view>

#include "jinja/program.h"

namespace vt::jinja {

std::string_view op_name(Op op);

// Each line is the instruction's index, its name and its operands as they read: names and texts
// from the program's tables, and for a jump the index it lands on (`-> 7`).
std::string dump(const Program& program);

}  // namespace vt::jinja
