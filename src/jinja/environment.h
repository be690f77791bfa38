// The face of the engine: an environment holding one compiled template, rendered against a JSON
// context.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "jinja/error.h"
#include "json/value.h"

namespace vt::jinja {

struct Program;

class Template {
 public:
  explicit Template(std::unique_ptr<const Program> program);
  Template(Template&&) noexcept;
  Template& operator=(Template&&) noexcept;
  ~Template();

  // Renders against `context` (an object whose keys are the template's variables). The context is
  // only read, and borrowed for the render: nothing of it is copied.
  std::expected<std::string, Error> render(const json::Value& context) const;

 private:
  std::unique_ptr<const Program> program_;
};

class Environment {
 public:
  Environment(std::string name, Template tpl);

  // The template of that name, or "template not found".
  std::expected<const Template*, Error> get_template(std::string_view name) const;

 private:
  std::string name_;
  // Behind a pointer so that the address handed out stays put when the environment moves.
  std::unique_ptr<Template> template_;
};

// Compiles `source` as the one template of a new environment, under `name`, with block trimming
// and left-stripping on, the final newline dropped, no automatic escaping, and the standard
// filters, tests and functions plus `tojson`. Fails with the compile error ("syntax error" with
// its line, or "template exceeds maximum recursion limits").
std::expected<Environment, Error> get_jinja_env(std::string_view name, std::string_view source);

}  // namespace vt::jinja
