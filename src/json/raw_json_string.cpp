#include "json/raw_json_string.h"

#include "json/writer.h"

namespace vt::json {

std::expected<void, ReadError> write_to(const RawJsonString& raw, std::string& out) {
  std::expected<Value, ReadError> value = read(raw.text);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  write_to(*value, out);
  return {};
}

}  // namespace vt::json
