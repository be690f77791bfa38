/*
 * Round-trips the held text through the reader, so the output is its compact rewrite.
 */
#include "json/raw_json_string.h"

#include "json/writer.h"
#include "util/try.h"

namespace vt::json {

std::expected<void, ReadError> write_to(const RawJsonString& raw, std::string& out) {
  VT_ASSIGN_OR_RETURN(const Value value, read(raw.text));
  write_to(value, out);
  return {};
}

}  // namespace vt::json
