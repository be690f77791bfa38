/*
 * Cuts attribute values out of tag text, decodes XML entities, holds back an unfinished entity at
 * the end of a streaming body, and escapes text as JSON string content.
 */
#include "parsing/zarn_text.h"

#include <tuple>

#include <array>

namespace vt::parsing {
namespace {

// Replaces each non-overlapping match left to right in one pass, building a new string only when
// there is a match.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t pos = text.find(from);
  if (pos == std::string::npos)
    return;
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  while (pos != std::string::npos) {
    out.append(text, done, pos - done);
    out += to;
    done = pos + from.size();
    pos = text.find(from, done);
  }
  out.append(text, done);
  text = std::move(out);
}

// Every entity decode_xml_entities handles; a tail shorter than one of these and starting like it
// may be an entity still arriving.
constexpr std::array<std::string_view, 5> kEntities = {"&lt;", "&gt;", "&quot;", "&apos;", "&amp;"};

}  // namespace

std::optional<std::string_view> extract_attr(std::string_view attributes, std::string_view key) {
  std::size_t pos = 0;
  while ((pos = attributes.find(key, pos)) != std::string_view::npos) {
    const std::size_t after = pos + key.size();
    // Only a match followed directly by =" counts; e.g. key name in id="name" name="f" first hits
    // inside the first value, is skipped, then returns f.
    if (attributes.substr(after, 2) == "=\"") {
      const std::size_t value_start = after + 2;
      const std::size_t close = attributes.find('"', value_start);
      // An unclosed value gives nothing even if the key occurs again later.
      if (close == std::string_view::npos)
        return std::nullopt;
      return attributes.substr(value_start, close - value_start);
    }
    ++pos;
  }
  return std::nullopt;
}

std::string decode_xml_entities(std::string_view text) {
  std::string out(text);
  if (text.find('&') == std::string_view::npos)
    return out;
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&apos;", "'");
  replace_all(out, "&amp;", "&");
  return out;
}

std::pair<std::string_view, std::string_view> split_xml_entity_holdback(std::string_view body,
                                                                        bool final) {
  if (body.empty() || final)
    return {body, {}};
  const std::size_t amp = body.rfind('&');
  if (amp == std::string_view::npos)
    return {body, {}};
  const std::string_view tail = body.substr(amp);
  for (std::string_view entity : kEntities) {
    // E.g. "x &l" emits "x " and holds "&l"; "x &lt;" and "x & y" are emitted whole.
    if (tail.size() < entity.size() && entity.starts_with(tail)) {
      return {body.substr(0, amp), tail};
    }
  }
  return {body, {}};
}

BodyPiece split_body(std::string_view text, const SpecialTokenMatch& close, bool decode_entities) {
  BodyPiece piece;
  piece.closed = close.kind == SpecialTokenMatch::Kind::Full;
  // A partial closing tag at the end is left out of the body, as is everything from a full one on.
  piece.body = close.kind == SpecialTokenMatch::Kind::NoMatch ? text : text.substr(0, close.start);
  if (decode_entities) {
    std::tie(piece.ready, piece.held) = split_xml_entity_holdback(piece.body, piece.closed);
  } else {
    piece.ready = piece.body;
  }
  return piece;
}

std::string body_text(const BodyPiece& piece, bool decode_entities) {
  return decode_entities ? decode_xml_entities(piece.ready) : std::string(piece.ready);
}

std::string json_escape_string_content(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace vt::parsing
