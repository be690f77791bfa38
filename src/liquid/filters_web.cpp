// Filters for HTML and URLs: escaping, tag removal, URL encoding.
#include <string>

#include "liquid/filter_support.h"
#include "util/escape.h"
#include "util/utf8.h"

namespace vt::liquid {

namespace {

using Result = std::expected<Value, Error>;

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// Only these five characters are rewritten; every other byte is copied as is, so UTF-8 sequences
// pass through intact.
void append_escaped(char c, std::string& out) {
  switch (c) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    case '\'':
      out += "&#39;";
      return;
    default:
      out += c;
  }
}

Result escape(const Value& input, const FilterArgs&) {
  // Nil passes through unchanged instead of becoming text.
  if (input.is_nil()) {
    return input;
  }
  const TextArg text(input);
  std::string out;
  out.reserve(text.view().size());
  for (char c : text.view()) {
    append_escaped(c, out);
  }
  return Value::text(std::move(out));
}

// Length of an entity such as "&amp;" or "&#39;" starting at `text[pos]`, or 0.
std::size_t entity_length(std::string_view text, std::size_t pos) {
  // `i` starts just past the '&'. A '#' selects a run of decimal digits; otherwise a run of ASCII
  // letters is read.
  std::size_t i = pos + 1;
  const bool numeric = i < text.size() && text[i] == '#';
  if (numeric) {
    ++i;
  }
  const std::size_t start = i;
  while (i < text.size() && (numeric ? is_ascii_digit(text[i]) : is_ascii_letter(text[i]))) {
    ++i;
  }
  // There must be at least one letter or digit and then a ';'. For "&amp;x" at 0 the letters run
  // to 4, text[4] is ';', and the length is 5. "&#;" and "&#x27;" give 0, because 'x' is not a
  // decimal digit.
  return (i > start && i < text.size() && text[i] == ';') ? i + 1 - pos : 0;
}

// Entities already present are copied as written, and everything else is escaped: "&amp; & <"
// becomes "&amp; &amp; &lt;".
Result escape_once(const Value& input, const FilterArgs&) {
  const TextArg text(input);
  const std::string_view view = text.view();
  std::string out;
  out.reserve(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (view[i] == '&') {
      if (const std::size_t n = entity_length(view, i)) {
        out += view.substr(i, n);
        // The step is n - 1 because the loop's own ++i supplies the last one.
        i += n - 1;
        continue;
      }
    }
    append_escaped(view[i], out);
  }
  return Value::text(std::move(out));
}

Result strip_html(const Value& input, const FilterArgs&) {
  const TextArg text(input);
  const std::string_view view = text.view();
  // Blocks whose content goes too, then any tag. Once a closer is known to be absent, no later
  // opener can match, so every position is looked at a bounded number of times.
  struct BlockKind {
    std::string_view open;
    std::string_view close;
    bool absent;
  } blocks[] = {
      {"<script", "</script>", false}, {"<!--", "-->", false}, {"<style", "</style>", false}};
  std::string without_blocks;
  without_blocks.reserve(view.size());
  for (std::size_t i = 0; i < view.size();) {
    bool removed = false;
    if (view[i] == '<') {
      for (BlockKind& block : blocks) {
        // Openers are compared byte for byte, so "<SCRIPT" does not match and is left for the tag
        // pass below.
        if (block.absent || view.substr(i, block.open.size()) != block.open) {
          continue;
        }
        // The closer is searched for only after the opener, and everything up to and including it
        // is dropped.
        const std::size_t close = view.find(block.close, i + block.open.size());
        if (close == std::string_view::npos) {
          block.absent = true;
          continue;
        }
        i = close + block.close.size();
        removed = true;
        break;
      }
    }
    if (!removed) {
      without_blocks += view[i++];
    }
  }
  std::string out;
  out.reserve(without_blocks.size());
  // The second pass drops everything from each '<' to the next '>': "<p>hi</p>" becomes "hi". A
  // '<' with no later '>' is kept along with the rest of the text, so "a<b" stays as it is.
  for (std::size_t i = 0; i < without_blocks.size(); ++i) {
    if (without_blocks[i] == '<') {
      const std::size_t close = without_blocks.find('>', i + 1);
      if (close != std::string::npos) {
        i = close;
        continue;
      }
      out.append(without_blocks, i, std::string::npos);
      break;
    }
    out += without_blocks[i];
  }
  return Value::text(std::move(out));
}

// Letters, digits and "_.-~" are kept, a space becomes '+', and every other byte becomes "%XX" in
// upper-case hex: '/' gives "%2F", and the two bytes of "é" give two escapes.
Result url_encode(const Value& input, const FilterArgs&) {
  if (input.is_nil()) {
    return input;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  const TextArg text(input);
  std::string out;
  out.reserve(text.view().size());
  for (const char c : text.view()) {
    if (is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == '-' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // Converting to unsigned first makes the shift yield 0 to 15 for bytes of 0x80 and above.
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return Value::text(std::move(out));
}

// The value of a hexadecimal digit, or -1.
int hex_value(char c) {
  return escape::hex_digit_value(static_cast<unsigned char>(c));
}

// '+' becomes a space, and "%XX" with two hex digits becomes that byte. A '%' without two hex
// digits after it, as in "%zz", is kept literally.
Result url_decode(const Value& input, const FilterArgs&) {
  if (input.is_nil()) {
    return input;
  }
  const TextArg text(input);
  const std::string_view view = text.view();
  std::string out;
  out.reserve(view.size());
  for (std::size_t i = 0; i < view.size(); ++i) {
    if (view[i] == '+') {
      out += ' ';
    } else if (view[i] == '%' && i + 2 < view.size() && hex_value(view[i + 1]) >= 0 &&
               hex_value(view[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(view[i + 1]) * 16 + hex_value(view[i + 2]));
      i += 2;
    } else {
      out += view[i];
    }
  }
  // Decoding can produce bytes that are not UTF-8, such as "%FF". That case fails, and the
  // undecoded input is given as a detail.
  if (!utf8::is_valid(out)) {
    return std::unexpected(
        Error("Decoded text is not valid UTF-8").with_detail("text", std::string(view)));
  }
  return Value::text(std::move(out));
}

// None of these filters takes an argument, so both counts are 0.
constexpr FilterSpec kWebFilters[] = {
    {"escape", escape, 0, 0},         {"escape_once", escape_once, 0, 0},
    {"strip_html", strip_html, 0, 0}, {"url_decode", url_decode, 0, 0},
    {"url_encode", url_encode, 0, 0},
};

}  // namespace

std::span<const FilterSpec> web_filters() {
  return kWebFilters;
}

}  // namespace vt::liquid
