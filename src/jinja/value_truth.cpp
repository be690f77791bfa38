/*
 * Gives each value kind a name for error messages and decides its truth value in conditions.
 */
#include "jinja/value.h"

#include "util/internal_failure.h"

namespace vt::jinja {

// Int and Float share the name "number", so messages do not tell them apart.
std::string_view kind_name(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Undefined:
      return "undefined";
    case Value::Kind::None:
      return "none";
    case Value::Kind::Bool:
      return "bool";
    case Value::Kind::Int:
    case Value::Kind::Float:
      return "number";
    case Value::Kind::String:
      return "string";
    case Value::Kind::Sequence:
      return "sequence";
    case Value::Kind::Mapping:
      return "map";
    case Value::Kind::Namespace:
      return "namespace";
    case Value::Kind::Macro:
      return "macro";
    case Value::Kind::Loop:
      return "loop";
    case Value::Kind::Callable:
      return "function";
  }
  // Reached only with a kind value outside the listed enumerators.
  throw InternalFailure("jinja: unknown value kind");
}

bool is_true(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Undefined:
    case Value::Kind::None:
      return false;
    case Value::Kind::Bool:
      return value.as_bool();
    case Value::Kind::Int:
      return value.as_int() != 0;
    case Value::Kind::Float:
      // -0.0 compares equal to 0.0 and so is false, while NaN is true.
      return value.as_float() != 0.0;
    case Value::Kind::String:
      return !value.as_string().empty();
    case Value::Kind::Sequence:
      return value.sequence_size() != 0;
    case Value::Kind::Mapping:
      return value.mapping_size() != 0;
    default:
      // Namespaces, macros, loops and functions are always true, even an empty namespace.
      return true;
  }
}

}  // namespace vt::jinja
