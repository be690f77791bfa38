// Text helpers of the zarn markup readers: attributes, XML entities and JSON string content.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "parsing/find_partial.h"

namespace vt::parsing {

// The value of key="..." in an attribute text, as written; none when the key or the closing
// quote is missing. A plain substring search: the key may end a longer attribute name.
std::optional<std::string_view> extract_attr(std::string_view attributes, std::string_view key);

// Decodes &lt; &gt; &quot; &apos; and, last, &amp; (so "&amp;lt;" becomes "&lt;").
std::string decode_xml_entities(std::string_view text);

// Splits a body into the part to emit and a trailing unfinished entity held for the next text.
// Nothing is held when `final` is set.
std::pair<std::string_view, std::string_view> split_xml_entity_holdback(std::string_view body,
                                                                        bool final);

// A parameter or leaf body as far as it has arrived, given the search for its closing tag.
struct BodyPiece {
  std::string_view body;   // up to the closing tag, or the whole text while it is missing
  std::string_view ready;  // what of the body can go out now
  std::string_view held;   // an unfinished entity at the end of the body, kept for the next text
  bool closed = false;
};
BodyPiece split_body(std::string_view text, const SpecialTokenMatch& close, bool decode_entities);

// The ready part of a body as text, entities decoded when decoding is on.
std::string body_text(const BodyPiece& piece, bool decode_entities);

// The text as the content of a JSON string literal, without the quotes.
std::string json_escape_string_content(std::string_view text);

}  // namespace vt::parsing
