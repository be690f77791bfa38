// Renders a parsed template against the globals.
#pragma once

#include <expected>
#include <string>

#include "json/value.h"
#include "liquid/error.h"
#include "liquid/program.h"

namespace vt::liquid {

std::expected<std::string, Error> render_program(const Program& program,
                                                 const json::Object& globals);

}  // namespace vt::liquid
