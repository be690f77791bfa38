/*
 * Splits a complete answer into ordered segments by scanning it one line at a time, each line
 * taken with its line feed. Outside a block, a line that trims to the opening marker closes the
 * pending text stretch. Inside a block, only a line that trims to the closing marker matters, and
 * the body between the markers goes to build_vision_element.
 */
#include "parsing/vision.h"

#include <optional>
#include <string>
#include <utility>

#include "parsing/vision_element.h"
#include "util/try.h"
#include "util/whitespace.h"

namespace vt::parsing {
namespace {

constexpr std::string_view kOpenMarker = "[visual_element]";
constexpr std::string_view kCloseMarker = "[/visual_element]";

// Trailing line breaks are white space too, so trimming alone yields the marker text.
std::string_view marker_text(std::string_view line) {
  return whitespace::trim(line);
}

struct DisplayText {
  std::string operator()(const VisionParseError::UnclosedElement& e) const {
    return "unclosed [visual_element] starting at byte offset " + std::to_string(e.offset);
  }
  std::string operator()(const VisionParseError::InvalidBbox& e) const {
    return "invalid bbox value: " + e.value;
  }
};

}  // namespace

std::string VisionParseError::message() const {
  return std::visit(DisplayText{}, kind);
}

// Only '\r' and '\n' are stripped, so spaces and tabs at either end stay: "\n  hi\r\n" gives "
// hi".
void push_text_segment(std::vector<VisionSegment>& segments, std::string_view buffer) {
  constexpr std::string_view kLineBreaks = "\r\n";
  const std::size_t first = buffer.find_first_not_of(kLineBreaks);
  if (first == std::string_view::npos)
    return;
  const std::size_t last = buffer.find_last_not_of(kLineBreaks);
  segments.push_back({VisionSegment::Text{std::string(buffer.substr(first, last + 1 - first))}});
}

std::expected<VisionGeneration, VisionParseError> parse_vision_generation(std::string_view text) {
  VisionGeneration generation;
  // The text between blocks and the body of a block are each one contiguous stretch of the
  // input, so they are tracked as start offsets instead of being copied line by line.
  std::size_t text_start = 0;
  std::optional<std::size_t> block_start;
  std::size_t body_start = 0;

  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t line_feed = text.find('\n', pos);
    const std::size_t line_end = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
    const std::string_view marker = marker_text(text.substr(pos, line_end - pos));
    // Inside a block an opening marker line is plain body, so blocks never nest; outside one a
    // closing marker line is plain text.
    if (!block_start) {
      if (marker == kOpenMarker) {
        push_text_segment(generation.segments, text.substr(text_start, pos - text_start));
        block_start = pos;
        body_start = line_end;
      }
    } else if (marker == kCloseMarker) {
      // The body runs from the line after the opening marker up to this line, line breaks
      // included, and a bad bbox in it becomes the result of the whole parse.
      VT_ASSIGN_OR_RETURN(VisionElement element,
                          build_vision_element(text.substr(body_start, pos - body_start)));
      generation.segments.push_back({VisionSegment::Element{std::move(element)}});
      block_start.reset();
      text_start = line_end;
    }
    pos = line_end;
  }

  // The offset is where the opening marker line starts, e.g. 2 for "a\n[visual_element]\n" left
  // unclosed.
  if (block_start) {
    return std::unexpected(VisionParseError{VisionParseError::UnclosedElement{*block_start}});
  }
  push_text_segment(generation.segments, text.substr(text_start));
  return generation;
}

}  // namespace vt::parsing
