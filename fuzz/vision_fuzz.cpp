// The vision parser on arbitrary text, through the core and through the C face: both agree on
// success or failure, and the C tree keeps its rules.
#include <cstddef>
#include <cstdint>
#include <string>

#include "c_result_tree.h"
#include "parsing/vision.h"
#include "util/utf8.h"
#include "varrow_tarvo.h"

using namespace vt::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::erase(text, '\0');
  CVisionGenerationResult* c_result = tarvo_parse_vision_generation(text.c_str());
  check_vision_result(c_result);
  if (vt::utf8::is_valid(text)) {
    const auto core = vt::parsing::parse_vision_generation(text);
    require(core.has_value() == (c_result->generation != nullptr),
            "core and C face agree on success");
    if (core)
      require(core->segments.size() == c_result->generation->segments_len,
              "core and C face agree on the segments");
    else
      require(core.error().message() == c_result->error, "core and C face agree on the error");
  } else {
    require(c_result->error != nullptr, "ill-formed UTF-8 is refused");
  }
  tarvo_vision_generation_free(c_result);
  return 0;
}
