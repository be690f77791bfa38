#include "jinja/tojson.h"

#include <string>

#include "json/spacing.h"

namespace vt::jinja {

std::expected<Value, Error> tojson_filter(State&, const Value& input, const Args& args) {
  if (auto none = args.expect_none(); !none) {
    return std::unexpected(std::move(none.error()));
  }
  std::string compact;
  compact.reserve(128);
  if (!append_json(compact, input)) {
    // The writer's own reason is not part of the error text.
    return std::unexpected(Error(ErrorKind::InvalidOperation, "cannot serialize to JSON"));
  }
  return Value::safe_string(json::add_spaces_to_json_encoding(compact));
}

}  // namespace vt::jinja
