/*
 * Links compiling to rendering. get_jinja_env compiles the source into a Program, wraps it in a
 * Template, and stores that template in an Environment under the same name. Each render runs that
 * program on the machine against the caller's context. An environment holds exactly one template,
 * so looking one up is a single name comparison.
 */
#include "jinja/environment.h"

#include <utility>

#include "jinja/compiler.h"
#include "jinja/machine.h"
#include "util/try.h"

namespace vt::jinja {

Template::Template(std::unique_ptr<const Program> program) : program_(std::move(program)) {}
Template::Template(Template&&) noexcept = default;
Template& Template::operator=(Template&&) noexcept = default;
Template::~Template() = default;

std::expected<std::string, Error> Template::render(const json::Value& context) const {
  return run_program(*program_, context);
}

Environment::Environment(std::string name, Template tpl)
    : name_(std::move(name)), template_(std::make_unique<Template>(std::move(tpl))) {}

std::expected<const Template*, Error> Environment::get_template(std::string_view name) const {
  if (name != name_) {
    return std::unexpected(Error(ErrorKind::TemplateNotFound,
                                 "template \"" + std::string(name) + "\" does not exist"));
  }
  return template_.get();
}

std::expected<Environment, Error> get_jinja_env(std::string_view name, std::string_view source) {
  // A compile failure is returned as it is, so no Template or Environment is built from a failed
  // compile.
  VT_ASSIGN_OR_RETURN(std::unique_ptr<Program> program, compile(name, source));
  return Environment(std::string(name), Template(std::move(program)));
}

}  // namespace vt::jinja
