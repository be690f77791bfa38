// Errors of the Jinja engine: a kind, an optional detail and, once known, the template name and
// line where it happened.
#pragma once

#include <cstdint>
#include <memory>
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

// Results pass errors on by move through every level of the compiler and the machine, so an Error
// is one word beside its kind and line: the texts, needed only once it is shown, live apart.
class Error {
 public:
  explicit Error(ErrorKind kind, std::string detail = {})
      : kind_(kind), texts_(make_texts(std::move(detail))) {}
  Error(const Error& other)
      : kind_(other.kind_),
        line_(other.line_),
        texts_(other.texts_ ? copy_texts(*other.texts_) : nullptr) {}
  Error& operator=(const Error& other) {
    if (this != &other) {
      *this = Error(other);
    }
    return *this;
  }
  Error(Error&&) noexcept = default;
  Error& operator=(Error&&) noexcept = default;
  ~Error() = default;

  ErrorKind kind() const { return kind_; }
  const std::string& detail() const { return texts_ ? texts_->detail : no_text(); }
  const std::string& template_name() const { return texts_ ? texts_->name : no_text(); }
  // 0 while unknown.
  std::uint32_t line() const { return line_; }

  // Sets the place unless one is already known; the innermost place wins.
  void set_location(std::string_view name, std::uint32_t line) {
    if (line_ == 0 && line != 0) {
      if (!texts_) {
        texts_ = make_texts({});
      }
      texts_->name = name;
      line_ = line;
    }
  }

  // "kind: detail (in name:line)"; the detail and the place only when known.
  std::string display() const;

 private:
  struct Texts {
    std::string detail;
    std::string name;
  };
  // Making and freeing the texts happens out of line, so that what is inlined wherever a result
  // is moved or dropped stays a test of one pointer.
  struct FreeTexts {
    void operator()(Texts* texts) const noexcept;
  };
  using TextsPtr = std::unique_ptr<Texts, FreeTexts>;
  static TextsPtr make_texts(std::string detail);
  static TextsPtr copy_texts(const Texts& texts);
  // What a moved-from error shows.
  static const std::string& no_text();

  ErrorKind kind_;
  std::uint32_t line_ = 0;
  TextsPtr texts_;
};

}  // namespace vt::jinja
