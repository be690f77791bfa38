// The Liquid template engine: the standard tags, blocks and filters, without partial templates.
//
//   vt::liquid::Parser parser = vt::liquid::Parser::standard();
//   auto tpl = parser.parse(source);                    // std::expected<Template, Error>
//   auto globals = vt::liquid::make_globals(context);   // borrows context
//   auto text = tpl->render(*globals);                  // std::expected<std::string, Error>
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "json/value.h"
#include "liquid/error.h"

namespace vt::liquid {

struct Program;

// The variables a template renders with: a borrowed JSON object, which must outlive the Globals
// and every render that uses them.
class Globals {
 public:
  const json::Object& object() const { return *object_; }

 private:
  friend std::expected<Globals, Error> make_globals(const json::Value& context);
  explicit Globals(const json::Object& object) : object_(&object) {}

  const json::Object* object_;
};

// Checks that `context` is an object every value of which the engine can hold (integers above
// 9223372036854775807 it cannot) and borrows it, copying nothing.
std::expected<Globals, Error> make_globals(const json::Value& context);

class Template {
 public:
  Template(Template&&) noexcept;
  Template& operator=(Template&&) noexcept;
  ~Template();

  std::expected<std::string, Error> render(const Globals& globals) const;

 private:
  friend class Parser;
  explicit Template(std::unique_ptr<const Program> program);

  std::unique_ptr<const Program> program_;
};

class Parser {
 public:
  // The standard tags, blocks and filters; `include` and `render` fail, there being no partial
  // templates.
  static Parser standard() { return Parser(); }

  // The template keeps its own copy of `source`.
  std::expected<Template, Error> parse(std::string_view source) const;

 private:
  Parser() = default;
};

}  // namespace vt::liquid
