// A text that already holds JSON, embedded into JSON output as the value it encodes.
#pragma once

#include <expected>
#include <string>

#include "json/reader.h"

namespace vt::json {

struct RawJsonString {
  std::string text;

  bool operator==(const RawJsonString&) const = default;
};

// Reads the held text as one value and appends it compactly; on a reading fault nothing is appended
// and the reader's error comes back.
std::expected<void, ReadError> write_to(const RawJsonString& raw, std::string& out);

}  // namespace vt::json
