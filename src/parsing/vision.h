// Vision generations: a complete model answer of free text interleaved with
// [visual_element] ... [/visual_element] blocks, read into ordered text and element segments.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vt::parsing {

struct VisionBBox {
  std::int32_t top_left_x = 0;
  std::int32_t top_left_y = 0;
  std::int32_t bottom_right_x = 0;
  std::int32_t bottom_right_y = 0;

  bool operator==(const VisionBBox&) const = default;
};

struct VisionElement {
  // Empty when the block names no type.
  std::string type;
  std::optional<VisionBBox> bbox;
  // A key written with nothing after its colon is present and empty, unlike an absent key.
  std::optional<std::string> description;
  std::optional<std::string> title;
  std::optional<std::string> html;

  bool operator==(const VisionElement&) const = default;
};

struct VisionSegment {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Element {
    VisionElement element;
    bool operator==(const Element&) const = default;
  };

  std::variant<Text, Element> value;

  bool operator==(const VisionSegment&) const = default;
};

struct VisionGeneration {
  std::vector<VisionSegment> segments;

  bool operator==(const VisionGeneration&) const = default;
};

struct VisionParseError {
  struct UnclosedElement {
    // Byte offset of the opening marker line in the UTF-8 text.
    std::uint64_t offset = 0;
    bool operator==(const UnclosedElement&) const = default;
  };
  struct InvalidBbox {
    // The bbox value trimmed at both ends.
    std::string value;
    bool operator==(const InvalidBbox&) const = default;
  };

  std::variant<UnclosedElement, InvalidBbox> kind;

  // The display text, shown by both hosts without a prefix.
  std::string message() const;

  bool operator==(const VisionParseError&) const = default;
};

// Reads one complete generation; `text` is valid UTF-8. Pure: keeps no state between calls.
std::expected<VisionGeneration, VisionParseError> parse_vision_generation(std::string_view text);

// Appends a text segment made of `buffer` less the line breaks at both ends; nothing when that
// leaves it empty.
void push_text_segment(std::vector<VisionSegment>& segments, std::string_view buffer);

// Four comma-separated signed 32-bit integers; empty parts between commas are dropped.
std::expected<VisionBBox, VisionParseError> parse_bbox(std::string_view value);

}  // namespace vt::parsing
