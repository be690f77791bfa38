// The record reader on render configurations: any JSON value either reads into both records or
// fails with a message; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "json/reader.h"
#include "templating/render_options.h"

using vt::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = vt::json::read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value)
    return 0;
  const auto vtx3 = vt::templating::read_render_vtx3_options(*value);
  if (!vtx3)
    require(!vtx3.error().display().empty(), "a format-3 reading failure has a message");
  const auto vtx4 = vt::templating::read_render_vtx4_options(*value);
  if (!vtx4)
    require(!vtx4.error().display().empty(), "a format-4 reading failure has a message");
  return 0;
}
