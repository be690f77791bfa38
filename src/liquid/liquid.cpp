/*
 * Connects the public engine to parsing and rendering. make_globals walks the whole context once
 * to reject integers the engine cannot hold, then borrows the object. Parser::parse turns the
 * source into a Program. Template owns that Program and renders it against the borrowed object on
 * each call.
 */
#include "liquid/liquid.h"

#include <limits>
#include <vector>

#include "liquid/program.h"
#include "liquid/render.h"
#include "util/try.h"

namespace vt::liquid {

std::expected<Globals, Error> make_globals(const json::Value& context) {
  if (!context.is_object()) {
    return std::unexpected(Error("Globals must be an object"));
  }
  // An explicit stack: the context may nest deeper than the native stack allows.
  std::vector<const json::Value*> pending{&context};
  while (!pending.empty()) {
    const json::Value* value = pending.back();
    pending.pop_back();
    switch (value->kind()) {
      case json::Value::Kind::UInt:
        // For example, 9223372036854775808, one above the largest signed 64-bit value, is
        // rejected.
        if (value->as_uint() >
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return std::unexpected(Error("Integer too large for a signed 64-bit integer")
                                     .with_detail("value", std::to_string(value->as_uint())));
        }
        break;
      case json::Value::Kind::Array:
        for (const json::Value& item : value->as_array()) {
          pending.push_back(&item);
        }
        break;
      case json::Value::Kind::Object:
        for (const auto& [key, item] : value->as_object()) {
          pending.push_back(&item);
        }
        break;
      default:
        break;
    }
  }
  // Nothing is copied; the Globals keep a pointer to the context's object.
  return Globals(context.as_object());
}

// These are defined here rather than in the header, because std::unique_ptr needs Program to be a
// complete type wherever it is destroyed.
Template::Template(std::unique_ptr<const Program> program) : program_(std::move(program)) {}
Template::Template(Template&&) noexcept = default;
Template& Template::operator=(Template&&) noexcept = default;
Template::~Template() = default;

std::expected<std::string, Error> Template::render(const Globals& globals) const {
  return render_program(*program_, globals.object());
}

std::expected<Template, Error> Parser::parse(std::string_view source) const {
  VT_ASSIGN_OR_RETURN(std::unique_ptr<Program> program, parse_program(source));
  // The mutable Program converts into the const one that Template holds.
  return Template(std::move(program));
}

}  // namespace vt::liquid
