// The JSON reader on arbitrary bytes: a failure carries a position inside the text, and a value
// read is written compactly, reads back equal and writes back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "json/reader.h"
#include "json/writer.h"

using vt::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = vt::json::read(text);
  if (!value) {
    require(!value.error().text.empty(), "a reading fault has a text");
    require(value.error().line >= 1, "fault lines count from 1");
    require(!value.error().message().empty(), "a fault has a message");
    return 0;
  }
  const std::string written = vt::json::write(*value);
  const auto again = vt::json::read(written);
  require(again.has_value(), "written JSON reads back");
  require(vt::json::write(*again) == written, "written JSON writes back the same");
  require(*again == *value, "written JSON reads back equal");
  return 0;
}
