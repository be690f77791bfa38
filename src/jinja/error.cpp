/*
 * Holds each error kind's fixed text and builds the message an error shows. The heap-held texts of
 * an Error are made, copied and freed here, so the inlined code in the header only ever tests one
 * pointer. display joins the kind text, the detail and the place. It leaves out the detail when it
 * is empty and the place while the line is zero.
 */
#include "jinja/error.h"

#include "util/internal_failure.h"

namespace vt::jinja {

std::string_view kind_text(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NonPrimitive:
      return "not a primitive";
    case ErrorKind::NonKey:
      return "not a key type";
    case ErrorKind::InvalidOperation:
      return "invalid operation";
    case ErrorKind::SyntaxError:
      return "syntax error";
    case ErrorKind::TemplateNotFound:
      return "template not found";
    case ErrorKind::TooManyArguments:
      return "too many arguments";
    case ErrorKind::MissingArgument:
      return "missing argument";
    case ErrorKind::UnknownFilter:
      return "unknown filter";
    case ErrorKind::UnknownTest:
      return "unknown test";
    case ErrorKind::UnknownFunction:
      return "unknown function";
    case ErrorKind::UnknownMethod:
      return "unknown method";
    case ErrorKind::BadEscape:
      return "bad string escape";
    case ErrorKind::UndefinedError:
      return "undefined value";
    case ErrorKind::BadSerialization:
      return "could not serialize to value";
    case ErrorKind::CannotDeserialize:
      return "cannot deserialize";
    case ErrorKind::BadInclude:
      return "could not render include";
    case ErrorKind::EvalBlock:
      return "could not render block";
    case ErrorKind::CannotUnpack:
      return "cannot unpack";
    case ErrorKind::WriteFailure:
      return "failed to write output";
    case ErrorKind::UnknownBlock:
      return "unknown block";
  }
  // Reached only if kind holds a value outside the enumerators, for example one made by a cast;
  // every named kind returns above.
  throw InternalFailure("jinja: unknown error kind");
}

void Error::FreeTexts::operator()(Texts* texts) const noexcept {
  delete texts;
}

Error::TextsPtr Error::make_texts(std::string detail) {
  // The template name starts empty; set_location fills it later, together with the line.
  return TextsPtr(new Texts{std::move(detail), {}});
}

Error::TextsPtr Error::copy_texts(const Texts& texts) {
  return TextsPtr(new Texts(texts));
}

const std::string& Error::no_text() {
  // One shared empty string, so detail() and template_name() can return a reference even when
  // texts_ is null, as it is after a move.
  static const std::string empty;
  return empty;
}

std::string Error::display() const {
  std::string out(kind_text(kind_));
  if (!detail().empty()) {
    out += ": ";
    out += detail();
  }
  if (line_ != 0) {
    out += " (in ";
    out += template_name();
    out += ':';
    out += std::to_string(line_);
    out += ')';
  }
  return out;
}

}  // namespace vt::jinja
