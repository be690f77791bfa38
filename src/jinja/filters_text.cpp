/*
 * Implements the text filters. Each filter reads its arguments through `Args`, either with
 * `expect_none` or with `bind` over named parameters, and gets its input's text from `InputText`.
 * It then hands that text to the scalar-aware helpers in the anonymous namespace and wraps the
 * result in a new string value. The helpers return views into the input text, so the `InputText`
 * stays a named local until those views are copied into owned strings by `Value::string` or
 * `text_sequence`. Only `safe`, `escape`, `string` and the case filters can return a safe text.
 * Every other filter builds a plain one.
 */
#include "jinja/filters_text.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jinja/filters_support.h"
#include "jinja/unicode_case.h"
#include "util/try.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vt::jinja {
namespace {

using builtin::invalid;
using builtin::wrong_kind;

// The case filters keep a safe text safe: changing case adds no markup.
template <std::string (*Convert)(std::string_view)>
std::expected<Value, Error> convert_case(const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  // The temporary `InputText` lives until the end of this full expression, so its view stays valid
  // while `Convert` reads it.
  return Value::string(Convert(builtin::InputText(input).view()), input.is_safe());
}

// Copies each view into an owned string, because the parts view the filter's input text, which is
// gone once the filter returns.
Value text_sequence(std::vector<std::string_view> parts) {
  std::vector<Value> items;
  items.reserve(parts.size());
  for (const std::string_view part : parts) {
    items.push_back(Value::string(std::string(part)));
  }
  return Value::sequence(std::move(items));
}

// Byte offset just past the scalar that starts at `pos`.
std::size_t scalar_end(std::string_view text, std::size_t pos) {
  utf8::next_scalar(text, pos);
  // Any position `next_scalar` leaves at or past the end becomes the text's size, so the `substr`
  // calls in `replace_text` never reach beyond the text.
  return pos < text.size() ? pos : text.size();
}

// Python's str.replace: an empty `old` matches before every scalar and at the end.
std::string replace_text(std::string_view text, std::string_view old, std::string_view with,
                         Int count) {
  std::string out;
  out.reserve(text.size());
  Int done = 0;
  // A negative `count` means no limit, and a `count` of 0 replaces nothing.
  const auto may_replace = [&] { return count < 0 || done < count; };
  // Example: "ab" with an empty `old`, "-" and no limit gives "-a-b-". With `count` 2, the two
  // inserts before "a" and "b" use up the count, so the one at the end is left out: "-a-b".
  if (old.empty()) {
    std::size_t pos = 0;
    while (pos < text.size()) {
      if (may_replace()) {
        out += with;
        ++done;
      }
      const std::size_t next = scalar_end(text, pos);
      out.append(text.substr(pos, next - pos));
      pos = next;
    }
    if (may_replace()) {
      out += with;
    }
    return out;
  }
  std::size_t pos = 0;
  // Matches are found left to right and the search resumes after each one, so they never overlap:
  // "aaa" with `old` "aa" and "b" gives "ba".
  while (may_replace()) {
    const std::size_t found = text.find(old, pos);
    if (found == std::string_view::npos) {
      break;
    }
    out.append(text.substr(pos, found - pos));
    out += with;
    pos = found + old.size();
    ++done;
  }
  out.append(text.substr(pos));
  return out;
}

// Decodes `set` scalar by scalar on each call, so a lookup costs time linear in the set's length.
bool holds_scalar(std::string_view set, char32_t c) {
  for (std::size_t pos = 0; pos < set.size();) {
    if (utf8::next_scalar(set, pos) == c) {
      return true;
    }
  }
  return false;
}

// Strips from both ends every scalar that appears in `set`; "xxhix" with the set "x" gives "hi".
// The back loop never goes below `start`, so a text made only of set scalars gives an empty view.
std::string_view trim_scalars(std::string_view text, std::string_view set) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!holds_scalar(set, utf8::next_scalar(text, next))) {
      break;
    }
    start = next;
  }
  std::size_t end = text.size();
  while (end > start) {
    std::size_t lead = end - 1;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last scalar, so whole
    // scalars are decoded and dropped, never half of one.
    while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
      --lead;
    }
    std::size_t pos = lead;
    if (!holds_scalar(set, utf8::next_scalar(text, pos))) {
      break;
    }
    end = lead;
  }
  return text.substr(start, end - start);
}

// Python's str.split without a separator: runs of white space separate, none at the ends count.
// Once `limit` parts are cut, the rest is one part with only its leading white space removed.
std::vector<std::string_view> split_on_white_space(std::string_view text, Int limit) {
  // Example: "  a b  c " with `limit` 1. The loop skips to "a" and cuts "a". After "b"'s leading
  // blank is skipped, one part is already cut, so the rest "b  c " is taken whole, trailing blanks
  // included. A `limit` of 0 gives the whole text after its leading white space; an empty or
  // all-white text gives no parts.
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (true) {
    pos += whitespace::leading_length(text.substr(pos));
    if (pos >= text.size()) {
      return parts;
    }
    if (limit >= 0 && static_cast<Int>(parts.size()) == limit) {
      parts.push_back(text.substr(pos));
      return parts;
    }
    std::size_t end = pos;
    while (end < text.size()) {
      std::size_t next = end;
      if (whitespace::is_white_space(utf8::next_scalar(text, next))) {
        break;
      }
      end = next;
    }
    parts.push_back(text.substr(pos, end - pos));
    pos = end;
  }
}

// `limit` counts cuts, so there are at most `limit` + 1 parts. The remainder is always pushed: an
// empty text gives [""], and "a,b," split on "," gives ["a", "b", ""]. The separator must not be
// empty, and `split_filter` rejects an empty one before calling.
std::vector<std::string_view> split_on(std::string_view text, std::string_view separator,
                                       Int limit) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (limit < 0 || static_cast<Int>(parts.size()) < limit) {
    const std::size_t found = text.find(separator, pos);
    if (found == std::string_view::npos) {
      break;
    }
    parts.push_back(text.substr(pos, found - pos));
    pos = found + separator.size();
  }
  parts.push_back(text.substr(pos));
  return parts;
}

// Lines end at "\n" or "\r\n"; a final line break opens no empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
  // "a\r\nb\n" gives ["a", "b"] and an empty text gives no lines. A "\r" is removed only before a
  // "\n", so "a\r" at the very end stays "a\r".
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(pos, end - pos);
    if (end < text.size() && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    pos = next;
  }
  return lines;
}

}  // namespace

// Working byte by byte keeps multi-byte scalars intact, since these five ASCII bytes never occur
// inside a UTF-8 sequence.
void append_escaped_html(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

// An already safe input is returned unchanged; any other value is printed and marked safe without
// escaping.
std::expected<Value, Error> safe_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  if (input.is_safe()) {
    return input;
  }
  return Value::safe_string(to_text(input));
}

std::expected<Value, Error> escape_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  // A safe input is returned as it is, so text already escaped or marked safe is never escaped
  // twice.
  if (input.is_safe()) {
    return input;
  }
  std::string out;
  append_escaped_html(out, builtin::InputText(input).view());
  return Value::safe_string(std::move(out));
}

std::expected<Value, Error> lower_filter(State&, const Value& input, const Args& args) {
  return convert_case<unicode_case::to_lower>(input, args);
}

std::expected<Value, Error> upper_filter(State&, const Value& input, const Args& args) {
  return convert_case<unicode_case::to_upper>(input, args);
}

std::expected<Value, Error> title_filter(State&, const Value& input, const Args& args) {
  return convert_case<unicode_case::to_title>(input, args);
}

std::expected<Value, Error> capitalize_filter(State&, const Value& input, const Args& args) {
  return convert_case<unicode_case::capitalize>(input, args);
}

std::expected<Value, Error> replace_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 3>{"old", "new", "count"}, 2));
  VT_ASSIGN_OR_RETURN(const std::string_view old, builtin::string_argument("replace", bound[0]));
  VT_ASSIGN_OR_RETURN(const std::string_view with, builtin::string_argument("replace", bound[1]));
  VT_ASSIGN_OR_RETURN(const Int count, builtin::int_argument("replace", bound[2], -1));
  const builtin::InputText text(input);
  // When `old` is non-empty and does not occur, the text is unchanged. A text input is returned as
  // it is, keeping its safe flag, and any other input becomes its printed text. An empty `old`
  // always goes through `replace_text`, since it matches everywhere.
  if (!old.empty() && text.view().find(old) == std::string_view::npos) {
    return input.is_string() ? input : Value::string(std::string(text.view()));
  }
  return Value::string(replace_text(text.view(), old, with, count));
}

std::expected<Value, Error> trim_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound, args.bind(std::array<std::string_view, 1>{"chars"}, 0));
  const builtin::InputText input_text(input);
  const std::string_view text = input_text.view();
  // Without `chars`, white space is trimmed; with it, only the scalars listed in it.
  if (builtin::is_absent(bound[0])) {
    return Value::string(std::string(whitespace::trim(text)));
  }
  VT_ASSIGN_OR_RETURN(const std::string_view chars, builtin::string_argument("trim", bound[0]));
  return Value::string(std::string(trim_scalars(text, chars)));
}

std::expected<Value, Error> split_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 2>{"sep", "maxsplit"}, 0));
  // The default of -1 means no limit on the number of cuts.
  VT_ASSIGN_OR_RETURN(const Int limit, builtin::int_argument("split", bound[1], -1));
  const builtin::InputText input_text(input);
  const std::string_view text = input_text.view();
  if (builtin::is_absent(bound[0])) {
    return text_sequence(split_on_white_space(text, limit));
  }
  VT_ASSIGN_OR_RETURN(const std::string_view separator,
                      builtin::string_argument("split", bound[0]));
  if (separator.empty()) {
    return std::unexpected(invalid("split", "empty separator"));
  }
  return text_sequence(split_on(text, separator, limit));
}

std::expected<Value, Error> lines_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  return text_sequence(split_lines(builtin::InputText(input).view()));
}

std::expected<Value, Error> indent_filter(State&, const Value& input, const Args& args) {
  VT_ASSIGN_OR_RETURN(const auto bound,
                      args.bind(std::array<std::string_view, 3>{"width", "first", "blank"}, 0));
  const auto [width, first, blank] = bound;
  std::string indentation;
  // A text `width` is used verbatim as the indentation; otherwise it is an integer count of
  // blanks, 4 by default and checked against the range 0 to 1000.
  if (width != nullptr && width->is_string()) {
    indentation = width->as_string();
  } else {
    VT_ASSIGN_OR_RETURN(const Int count, builtin::int_argument("indent", width, 4));
    if (count < 0 || count > 1000) {
      return std::unexpected(invalid("indent", "width must be between 0 and 1000"));
    }
    indentation.assign(static_cast<std::size_t>(count), ' ');
  }
  VT_ASSIGN_OR_RETURN(const bool indent_first, builtin::bool_argument("indent", first, false));
  VT_ASSIGN_OR_RETURN(const bool indent_blank, builtin::bool_argument("indent", blank, false));
  // Every line after the first is indented; a final line break is kept and, like blank lines
  // unless `blank` is set, gets no indentation.
  const builtin::InputText input_text(input);
  const std::string_view text = input_text.view();
  std::string out;
  // The size reserved up front assumes about one line per eight bytes; the string grows past it if
  // there are more.
  out.reserve(text.size() + text.size() / 8 * indentation.size());
  if (indent_first) {
    out += indentation;
  }
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = text.find('\n', pos);
    // Appends the current line without its break: up to `end`, or the rest of the text on the last
    // line.
    out.append(text, pos, end == std::string::npos ? std::string::npos : end - pos);
    if (end == std::string::npos) {
      break;
    }
    out += '\n';
    pos = end + 1;
    // The next line is blank when another "\n" follows or the text ends there. Example: "a\n\nb"
    // with width 2 gives "a\n\n  b".
    const bool blank_line = pos == text.size() || text[pos] == '\n';
    if (!blank_line || indent_blank) {
      out += indentation;
    }
  }
  return Value::string(std::move(out));
}

std::expected<Value, Error> string_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  // A text input is returned unchanged, keeping its safe flag; any other value is printed into a
  // plain text.
  if (input.is_string()) {
    return input;
  }
  return Value::string(to_text(input));
}

std::expected<Value, Error> pprint_filter(State&, const Value& input, const Args& args) {
  VT_TRY(args.expect_none());
  std::string out;
  // An undefined input prints as the empty text rather than "undefined".
  if (!input.is_undefined()) {
    builtin::append_pretty(out, input, 0);
  }
  return Value::string(std::move(out));
}

}  // namespace vt::jinja
