/*
 * Rewrites text by an EscapeMap and applies that rewrite to every string and object key inside
 * JSON values. Entries are applied one after another in map order. An empty key sorts first, so it
 * inserts its replacement at boundaries before any non-empty key is matched. Each later key also
 * sees the replacements made by the earlier ones.
 */
#include "templating/escaping.h"

#include <utility>

namespace vt::templating {

namespace {

// A byte of the form 10xxxxxx continues a UTF-8 sequence, so no boundary falls before it.
bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void insert_at_every_boundary(std::string& text, const std::string& replacement) {
  std::string out;
  // Reserves room for one replacement before each byte plus one at the end, which is an upper
  // bound. Example: "aé" (bytes a, C3, A9) with "|" gives "|a|é|", because nothing is inserted
  // before A9.
  out.reserve(text.size() + replacement.size() * (text.size() + 1));
  for (const char c : text) {
    if (!is_continuation_byte(c)) {
      out += replacement;
    }
    out += c;
  }
  out += replacement;
  text = std::move(out);
}

void replace_every_occurrence(std::string& text, const std::string& key,
                              const std::string& replacement) {
  // A text without a match is left untouched and nothing is allocated. Otherwise each search
  // resumes after the previous match, so "aaaa" with key "aa" and replacement "b" gives "bb".
  std::size_t found = text.find(key);
  if (found == std::string::npos) {
    return;
  }
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  while (found != std::string::npos) {
    out.append(text, copied, found - copied);
    out += replacement;
    copied = found + key.size();
    found = text.find(key, copied);
  }
  out.append(text, copied);
  text = std::move(out);
}

void escape_in_place(std::string& text, const EscapeMap& escapes) {
  for (const auto& [key, replacement] : escapes) {
    if (key.empty()) {
      insert_at_every_boundary(text, replacement);
    } else {
      replace_every_occurrence(text, key, replacement);
    }
  }
}

}  // namespace

std::string escape_special_tokens(std::string_view text, const EscapeMap& escapes) {
  std::string out(text);
  escape_in_place(out, escapes);
  return out;
}

json::Value escape_value_special_tokens(json::Value value, const EscapeMap& escapes) {
  // An empty map hands the value back as it is and skips the walk.
  if (escapes.empty()) {
    return value;
  }
  switch (value.kind()) {
    case json::Value::Kind::String:
      escape_in_place(value.as_string(), escapes);
      return value;
    case json::Value::Kind::Array:
      return escape_array_special_tokens(std::move(value.as_array()), escapes);
    case json::Value::Kind::Object:
      return escape_document_special_tokens(std::move(value.as_object()), escapes);
    default:
      return value;
  }
}

json::Array escape_array_special_tokens(json::Array items, const EscapeMap& escapes) {
  for (json::Value& item : items) {
    item = escape_value_special_tokens(std::move(item), escapes);
  }
  return items;
}

json::Object escape_document_special_tokens(json::Object document, const EscapeMap& escapes) {
  if (escapes.empty()) {
    return document;
  }
  json::Object escaped;
  // Keys are escaped as well; insert_or_assign makes a key that escapes to one already present
  // overwrite that entry's value.
  for (auto& [key, value] : document) {
    escaped.insert_or_assign(escape_special_tokens(key, escapes),
                             escape_value_special_tokens(std::move(value), escapes));
  }
  return escaped;
}

}  // namespace vt::templating
