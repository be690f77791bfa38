/*
 * Reads a block body into an element in two passes. build_vision_element first walks the lines,
 * using key_line to find the lines that start a key, and records only the byte range each value
 * covers. value_text then turns those ranges into text, and only the bbox text is parsed further,
 * by parse_bbox and parse_coordinate, whose failure is the only error.
 */
#include "parsing/vision_element.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "util/try.h"
#include "util/whitespace.h"

namespace vt::parsing {
namespace {

enum Key : std::size_t { kType, kBbox, kTitle, kDescription, kHtml, kKeyCount };

constexpr std::array<std::string_view, kKeyCount> kKeyNames = {"type", "bbox", "title",
                                                               "description", "html"};
// No key is longer, so a first colon further in cannot end a key.
constexpr std::size_t kLongestKey = 11;

struct KeyLine {
  Key key;
  std::size_t colon;  // position of the first colon in the line's text
};

// `text` is a line without its leading white space.
std::optional<KeyLine> key_line(std::string_view text) {
  // The 12 bytes searched fit "description:", and the name must equal a key exactly, so "type :"
  // or "Type:" starts no key.
  const std::size_t colon = text.substr(0, kLongestKey + 1).find(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  const std::string_view name = text.substr(0, colon);
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    if (name == kKeyNames[k])
      return KeyLine{static_cast<Key>(k), colon};
  }
  return std::nullopt;
}

// A value is kept as the stretch of the body it covers: from after its colon to the end of its
// last continuation line. Inside it every line feed joins two lines, and the one carriage return
// before each line feed belongs to the line break, so it is dropped here.
std::string value_text(std::string_view raw) {
  const std::string_view trimmed = whitespace::trim(raw);
  std::string out;
  out.reserve(trimmed.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t line_feed = trimmed.find('\n', pos);
    if (line_feed == std::string_view::npos)
      break;
    std::size_t content_end = line_feed;
    // Only the one '\r' right before each line feed goes: "a\r\r\nb" becomes "a\r\nb".
    if (content_end > pos && trimmed[content_end - 1] == '\r')
      --content_end;
    out.append(trimmed.substr(pos, content_end - pos));
    out.push_back('\n');
    pos = line_feed + 1;
  }
  out.append(trimmed.substr(pos));
  return out;
}

std::optional<std::string> optional_value(const std::optional<std::string_view>& raw) {
  if (!raw)
    return std::nullopt;
  return value_text(*raw);
}

// An optional sign and decimal digits only, within the signed 32-bit range.
std::optional<std::int32_t> parse_coordinate(std::string_view part) {
  std::size_t pos = 0;
  bool negative = false;
  if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
    negative = part[0] == '-';
    pos = 1;
  }
  if (pos == part.size())
    return std::nullopt;
  // The magnitude 2147483648 of the lowest int32; stopping once past it keeps the int64 from
  // overflowing on long digit runs, and the check below rejects +2147483648 while -2147483648
  // passes.
  constexpr std::int64_t kMaxMagnitude =
      -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min());
  std::int64_t magnitude = 0;
  for (; pos < part.size(); ++pos) {
    const char c = part[pos];
    if (c < '0' || c > '9')
      return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > kMaxMagnitude)
      return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::expected<VisionBBox, VisionParseError> parse_bbox(std::string_view value) {
  const std::string_view trimmed = whitespace::trim(value);
  const auto invalid = [&] {
    return std::unexpected(VisionParseError{VisionParseError::InvalidBbox{std::string(trimmed)}});
  };
  std::array<std::int32_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t pos = 0;
  // The <= lets the part after the last comma be read. Example: "1,,2, 3,4," yields 1, 2, 3, 4
  // with its empty parts skipped; a fifth number, or fewer than four, fails.
  while (pos <= trimmed.size()) {
    std::size_t comma = trimmed.find(',', pos);
    if (comma == std::string_view::npos)
      comma = trimmed.size();
    const std::string_view part = whitespace::trim(trimmed.substr(pos, comma - pos));
    pos = comma + 1;
    if (part.empty())
      continue;
    if (count == numbers.size())
      return invalid();
    const std::optional<std::int32_t> number = parse_coordinate(part);
    if (!number)
      return invalid();
    numbers[count++] = *number;
  }
  if (count != numbers.size())
    return invalid();
  return VisionBBox{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::expected<VisionElement, VisionParseError> build_vision_element(std::string_view body) {
  // A key written twice keeps its later value, since store overwrites the range.
  std::array<std::optional<std::string_view>, kKeyCount> values;
  std::optional<Key> key_in_progress;
  std::size_t value_start = 0;
  std::size_t value_end = 0;
  const auto store = [&] {
    if (key_in_progress) {
      values[*key_in_progress] = body.substr(value_start, value_end - value_start);
    }
  };

  std::size_t pos = 0;
  while (pos < body.size()) {
    const std::size_t line_feed = body.find('\n', pos);
    std::size_t content_end = line_feed == std::string_view::npos ? body.size() : line_feed;
    const std::size_t next = line_feed == std::string_view::npos ? body.size() : line_feed + 1;
    // A '\r' counts as line break only before a line feed; on a last line without one it stays in
    // the range.
    if (line_feed != std::string_view::npos && content_end > pos && body[content_end - 1] == '\r') {
      --content_end;
    }
    const std::string_view line = body.substr(pos, content_end - pos);
    const std::string_view unindented = whitespace::trim_start(line);
    // Any line whose unindented text starts with a key and colon begins a new value, even inside
    // html; lines before the first key are dropped.
    if (const std::optional<KeyLine> found = key_line(unindented)) {
      store();
      // Subtracting the unindented length from content_end finds where the unindented text begins:
      // for "  title: X", 10 - 8 + 5 + 1 = 8, the space after the colon.
      const std::size_t after_colon = content_end - unindented.size() + found->colon + 1;
      const std::string_view rest = body.substr(after_colon, content_end - after_colon);
      key_in_progress = found->key;
      value_start = after_colon + whitespace::leading_length(rest);
      value_end = content_end;
    } else if (key_in_progress) {
      value_end = content_end;
    }
    pos = next;
  }
  store();

  VisionElement element;
  if (values[kType])
    element.type = value_text(*values[kType]);
  if (values[kBbox]) {
    VT_ASSIGN_OR_RETURN(element.bbox, parse_bbox(value_text(*values[kBbox])));
  }
  element.description = optional_value(values[kDescription]);
  element.title = optional_value(values[kTitle]);
  element.html = optional_value(values[kHtml]);
  return element;
}

}  // namespace vt::parsing
