/*
 * Walks the segments in order and turns each into an object tagged by "type": a text segment
 * carries its text, and an element segment nests the element's own object. Keys are inserted in
 * the order written, so an element shows type, bbox, description, title, html.
 */
#include "parsing/vision_dictionary.h"

#include <variant>

namespace vt::parsing {
namespace {

json::Value bbox_value(const VisionBBox& box) {
  return json::Object{{"top_left_x", box.top_left_x},
                      {"top_left_y", box.top_left_y},
                      {"bottom_right_x", box.bottom_right_x},
                      {"bottom_right_y", box.bottom_right_y}};
}

json::Value element_value(const VisionElement& element) {
  // "type" is always written, even when empty; each optional field appears only when present, so a
  // present but empty description is still written as "".
  json::Object out{{"type", element.type}};
  if (element.bbox)
    out.insert_or_assign("bbox", bbox_value(*element.bbox));
  if (element.description)
    out.insert_or_assign("description", *element.description);
  if (element.title)
    out.insert_or_assign("title", *element.title);
  if (element.html)
    out.insert_or_assign("html", *element.html);
  return out;
}

struct SegmentValue {
  json::Value operator()(const VisionSegment::Text& text) const {
    return json::Object{{"type", "text"}, {"text", text.text}};
  }
  json::Value operator()(const VisionSegment::Element& element) const {
    return json::Object{{"type", "element"}, {"element", element_value(element.element)}};
  }
};

}  // namespace

json::Value to_dictionary_form(const VisionGeneration& generation) {
  json::Array segments;
  segments.reserve(generation.segments.size());
  for (const VisionSegment& segment : generation.segments) {
    segments.push_back(std::visit(SegmentValue{}, segment.value));
  }
  return json::Object{{"segments", std::move(segments)}};
}

}  // namespace vt::parsing
