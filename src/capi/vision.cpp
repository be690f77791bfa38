// The C face of the vision parser: strict decoding in, one C record tree out.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "capi/boundary.h"
#include "parsing/vision.h"
#include "util/utf8.h"
#include "varrow_tarvo.h"

namespace vt::capi {
namespace {

// Every failure path returns a result that carries only an error text, never a null pointer. A
// message holding a NUL is replaced by a fixed text, because a C text would end at the first NUL
// and cut it short.
CVisionGenerationResult* vision_generation_error(std::string_view message) {
  auto* result = new_c_record<CVisionGenerationResult>();
  result->error = new_c_text(holds_nul(message) ? "error message contained null bytes" : message);
  return result;
}

// A C text cannot carry a NUL, so such a text is handed out empty rather than cut short.
char* c_string_or_empty(std::string_view text) {
  return new_c_text(holds_nul(text) ? "" : text);
}

// An absent field becomes nullptr and a present one a newly allocated C text, so the C side can
// tell absent from empty, except where a NUL forced the text to be empty.
char* optional_c_string(const std::optional<std::string>& text) {
  return text ? c_string_or_empty(*text) : nullptr;
}

CVisionElement* convert_vision_element_to_c(const parsing::VisionElement& element) {
  auto* out = new_c_record<CVisionElement>();
  out->type = c_string_or_empty(element.type);
  // The box record is allocated only when the parsed element has a box; the corners are copied in
  // the order top-left x, top-left y, bottom-right x, bottom-right y.
  if (element.bbox) {
    out->bbox = new_c_record<CVisionBBox>();
    *out->bbox = {element.bbox->top_left_x, element.bbox->top_left_y, element.bbox->bottom_right_x,
                  element.bbox->bottom_right_y};
  }
  out->description = optional_c_string(element.description);
  out->title = optional_c_string(element.title);
  out->html = optional_c_string(element.html);
  return out;
}

// Fills one C segment from whichever alternative the parsed segment holds: kind 0 with `text` set
// for a text, kind 1 with `element` set for an element.
struct SegmentToC {
  CVisionSegment& out;
  void operator()(const parsing::VisionSegment::Text& text) const {
    out.kind = 0;
    out.text = c_string_or_empty(text.text);
  }
  void operator()(const parsing::VisionSegment::Element& element) const {
    out.kind = 1;
    out.element = convert_vision_element_to_c(element.element);
  }
};

void convert_vision_segment_to_c(const parsing::VisionSegment& segment, CVisionSegment& out) {
  std::visit(SegmentToC{out}, segment.value);
}

CVisionGeneration* convert_vision_generation_to_c(const parsing::VisionGeneration& generation) {
  auto* out = new_c_record<CVisionGeneration>();
  // segments_len is set first, so the array allocation and the loop use the same count; each C
  // segment is filled in place, in the parsed order.
  out->segments_len = generation.segments.size();
  out->segments = new_c_array<CVisionSegment>(out->segments_len);
  for (std::size_t i = 0; i < out->segments_len; ++i) {
    convert_vision_segment_to_c(generation.segments[i], out->segments[i]);
  }
  return out;
}

void free_vision_element(CVisionElement* element) {
  std::free(element->type);
  std::free(element->bbox);
  std::free(element->description);
  std::free(element->title);
  std::free(element->html);
  std::free(element);
}

// Undoes the conversion: each segment's text and element go first, then the array and the record;
// a segment whose element pointer is null skips free_vision_element.
void free_vision_generation(CVisionGeneration* generation) {
  for (std::size_t i = 0; i < generation->segments_len; ++i) {
    CVisionSegment& segment = generation->segments[i];
    std::free(segment.text);
    if (segment.element != nullptr)
      free_vision_element(segment.element);
  }
  std::free(generation->segments);
  std::free(generation);
}

CVisionGenerationResult* parse_to_c(const char* text) {
  // The text must be NUL-terminated; the whole of it is checked as UTF-8 before the parser sees
  // it, so an ill-formed byte sequence becomes an error result, not a parse.
  const std::string_view input(text);
  if (!utf8::is_valid(input))
    return vision_generation_error("text is not valid UTF-8");
  const auto parsed = parsing::parse_vision_generation(input);
  if (!parsed)
    return vision_generation_error(parsed.error().message());
  auto* result = new_c_record<CVisionGenerationResult>();
  result->generation = convert_vision_generation_to_c(*parsed);
  return result;
}

}  // namespace
}  // namespace vt::capi

extern "C" CVisionGenerationResult* tarvo_parse_vision_generation(const char* text) {
  using namespace vt::capi;
  // A NULL text is reported without reading anything, and a failure reported by run_guarded
  // becomes an error result as well, so the caller always gets a record to pass to
  // tarvo_vision_generation_free.
  if (text == nullptr)
    return vision_generation_error("null text pointer");
  auto result = run_guarded([text] { return parse_to_c(text); });
  if (!result)
    return vision_generation_error(result.error());
  return *result;
}

extern "C" void tarvo_vision_generation_free(CVisionGenerationResult* result) {
  // Takes NULL, and a result with either part unset: freeing a null error text does nothing, and
  // the generation is freed only when set.
  if (result == nullptr)
    return;
  std::free(result->error);
  if (result->generation != nullptr)
    vt::capi::free_vision_generation(result->generation);
  std::free(result);
}
