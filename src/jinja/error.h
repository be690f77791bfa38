// Errors of the Jinja engine: a kind, an optional detail and, once known, the template name and
// line where it happened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vt::jinja {

enum class ErrorKind : std::uint8_t {
  NonPrimitive,
  NonKey,
  InvalidOperation,
  SyntaxError,
  TemplateNotFound,
  TooManyArguments,
  MissingArgument,
  UnknownFilter,
  UnknownTest,
  UnknownFunction,
  UnknownMethod,
  BadEscape,
  UndefinedError,
  BadSerialization,
  CannotDeserialize,
  BadInclude,
  EvalBlock,
  CannotUnpack,
  WriteFailure,
  UnknownBlock,
};

// The fixed text of a kind: "invalid operation", "undefined value" and so on.
std::string_view kind_text(ErrorKind kind);

class Error {
 public:
  explicit Error(ErrorKind kind, std::string detail = {})
      : kind_(kind), detail_(std::move(detail)) {}

  ErrorKind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  const std::string& template_name() const { return name_; }
  // 0 while unknown.
  std::uint32_t line() const { return line_; }

  // Sets the place unless one is already known; the innermost place wins.
  void set_location(std::string_view name, std::uint32_t line) {
    if (line_ == 0 && line != 0) {
      name_ = name;
      line_ = line;
    }
  }

  // "kind: detail (in name:line)"; the detail and the place only when known.
  std::string display() const;

 private:
  ErrorKind kind_;
  std::string detail_;
  std::string name_;
  std::uint32_t line_ = 0;
};

}  // namespace vt::jinja
