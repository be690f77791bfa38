#include "jinja/tojson.h"

#include <string>

#include "util/try.h"

namespace vt::jinja {

std::expected<Value, Error> tojson_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  // Written with the spacing in place: the same text as spacing the compact form afterwards,
  // without the second pass.
  std::string text;
  text.reserve(128);
  if (!append_json(text, input, JsonSpacing::Spaced)) {
    // The writer's own reason is not part of the error text.
    return std::unexpected(Error(ErrorKind::InvalidOperation, "cannot serialize to JSON"));
  }
  return Value::safe_string(std::move(text));
}

}  // namespace vt::jinja
