// Filters on texts.
#include <algorithm>
#include <string>

#include "liquid/filter_support.h"
#include "liquid/search.h"
#include "liquid/text.h"
#include "util/ascii.h"
#include "util/try.h"

namespace vt::liquid {

namespace {

using Result = std::expected<Value, Error>;

Result downcase(const Value& input, const FilterArgs&) {
  return Value::text(ascii::lowered(TextArg(input).view()));
}

Result upcase(const Value& input, const FilterArgs&) {
  return Value::text(ascii::uppered(TextArg(input).view()));
}

// Lowers the whole text first, then raises only the first byte, so "hELLO wORLD" becomes "Hello
// world"; an empty input stays empty.
Result capitalize(const Value& input, const FilterArgs&) {
  std::string text = ascii::lowered(TextArg(input).view());
  if (!text.empty()) {
    text[0] = ascii::to_upper(text[0]);
  }
  return Value::text(std::move(text));
}

// The argument is read without a bounds check; its entry in kTextFilters gives 1 as both of its
// counts.
Result append(const Value& input, const FilterArgs& args) {
  std::string text(TextArg(input).view());
  text += TextArg(args.positional[0]).view();
  return Value::text(std::move(text));
}

Result prepend(const Value& input, const FilterArgs& args) {
  std::string text(TextArg(args.positional[0]).view());
  text += TextArg(input).view();
  return Value::text(std::move(text));
}

// The trimmed view is copied into a new string, because the view points into the input's text.
Result strip(const Value& input, const FilterArgs&) {
  return Value::text(std::string(trim(TextArg(input).view())));
}
Result lstrip(const Value& input, const FilterArgs&) {
  return Value::text(std::string(trim_left(TextArg(input).view())));
}
Result rstrip(const Value& input, const FilterArgs&) {
  return Value::text(std::string(trim_right(TextArg(input).view())));
}

// Every occurrence of `from` replaced; an empty `from` matches between every two characters and
// at both ends.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  // With an empty `from`, `to` goes before every character and after the last, so
  // replace_all("ab", "", "-") gives "-a-b-". Steps go by whole UTF-8 characters, so multi-byte
  // characters are never split.
  if (from.empty()) {
    out += to;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t next = pos + utf8_prefix_bytes(text.substr(pos), 1);
      out += text.substr(pos, next - pos);
      out += to;
      pos = next;
    }
    return out;
  }
  const Searcher searcher(from);
  std::size_t pos = 0;
  // Each search starts just past the previous match, so matches never overlap: replacing "aa" by
  // "b" in "aaa" finds 0, moves pos to 2, finds nothing more, and gives "ba".
  for (std::size_t hit = searcher.find(text); hit != std::string_view::npos;
       hit = searcher.find(text, pos)) {
    out += text.substr(pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out += text.substr(pos);
  return out;
}

// An empty needle is found at the start and at the end.
std::size_t first_of(std::string_view text, std::string_view needle) {
  // Both give npos when the needle is absent, and replace_at then returns the text unchanged.
  return needle.empty() ? 0 : Searcher(needle).find(text);
}
std::size_t last_of(std::string_view text, std::string_view needle) {
  // With an empty needle, replace_last puts `to` at the end ("ab" becomes "abx") and replace_first
  // puts it at the start ("xab").
  return needle.empty() ? text.size() : Searcher(needle).find_last(text);
}

std::string replace_at(std::string_view text, std::size_t hit, std::size_t length,
                       std::string_view to) {
  // No match gives an unchanged copy, so callers need not check for npos themselves.
  if (hit == std::string_view::npos) {
    return std::string(text);
  }
  std::string out(text.substr(0, hit));
  out += to;
  out += text.substr(hit + length);
  return out;
}

// `to` defaults to empty, so a one-argument replace removes every occurrence.
Result replace(const Value& input, const FilterArgs& args) {
  const TextArg from(args.positional[0]);
  const TextArg to(arg_or(args, 1, Value::view("")));
  return Value::text(replace_all(TextArg(input).view(), from.view(), to.view()));
}

Result replace_first(const Value& input, const FilterArgs& args) {
  const TextArg text(input);
  const TextArg from(args.positional[0]);
  const TextArg to(arg_or(args, 1, Value::view("")));
  return Value::text(
      replace_at(text.view(), first_of(text.view(), from.view()), from.view().size(), to.view()));
}

Result replace_last(const Value& input, const FilterArgs& args) {
  const TextArg text(input);
  const TextArg from(args.positional[0]);
  // Unlike replace and replace_first, `to` has no default here; its entry in kTextFilters gives 2
  // as both counts.
  const TextArg to(args.positional[1]);
  return Value::text(
      replace_at(text.view(), last_of(text.view(), from.view()), from.view().size(), to.view()));
}

Result remove(const Value& input, const FilterArgs& args) {
  const TextArg from(args.positional[0]);
  // The empty case gives the text unchanged, which is what replace_all would also produce with an
  // empty `to`, but without rebuilding it character by character.
  if (from.view().empty()) {
    return Value::text(std::string(TextArg(input).view()));
  }
  return Value::text(replace_all(TextArg(input).view(), from.view(), ""));
}

// An empty `from` matches at 0 with length 0, so the text comes back unchanged.
Result remove_first(const Value& input, const FilterArgs& args) {
  const TextArg text(input);
  const TextArg from(args.positional[0]);
  return Value::text(
      replace_at(text.view(), first_of(text.view(), from.view()), from.view().size(), ""));
}

Result remove_last(const Value& input, const FilterArgs& args) {
  const TextArg text(input);
  const TextArg from(args.positional[0]);
  return Value::text(
      replace_at(text.view(), last_of(text.view(), from.view()), from.view().size(), ""));
}

// Appends `text` with every "\n" or "\r\n" replaced by `line_break`.
std::string replace_newlines(std::string_view text, std::string_view line_break) {
  std::string out;
  // The output is rarely longer than the input unless `line_break` is long, so the input size is a
  // fair starting capacity.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The '\r' of a "\r\n" pair is skipped so that the '\n' alone yields one break: "a\r\nb"
    // becomes "ab" under strip_newlines. A lone '\r' is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    if (text[i] == '\n') {
      out += line_break;
    } else {
      out += text[i];
    }
  }
  return out;
}

Result newline_to_br(const Value& input, const FilterArgs&) {
  // The newline is kept after each tag, so "a\nb" becomes "a<br />\nb".
  return Value::text(replace_newlines(TextArg(input).view(), "<br />\n"));
}

Result strip_newlines(const Value& input, const FilterArgs&) {
  return Value::text(replace_newlines(TextArg(input).view(), ""));
}

Result split(const Value& input, const FilterArgs& args) {
  const TextArg text(input);
  const TextArg separator(args.positional[0]);
  std::string_view view = text.view();
  const std::string_view sep = separator.view();
  std::vector<Value> parts;
  // For example, "  a  b " gives ["a", "b"], and an input of only blanks gives an empty list.
  if (sep == " ") {
    // Runs of white space separate; leading and trailing white space make no parts.
    for (std::size_t i = 0; i < view.size();) {
      while (i < view.size() && is_whitespace(view[i])) {
        ++i;
      }
      const std::size_t start = i;
      while (i < view.size() && !is_whitespace(view[i])) {
        ++i;
      }
      if (i > start) {
        parts.push_back(Value::text(std::string(view.substr(start, i - start))));
      }
    }
    return Value::list(std::move(parts));
  }
  // An empty separator gives one part for each UTF-8 character, so "héllo" gives five parts.
  if (sep.empty()) {
    for (std::size_t i = 0; i < view.size();) {
      const std::size_t n = utf8_prefix_bytes(view.substr(i), 1);
      parts.push_back(Value::text(std::string(view.substr(i, n))));
      i += n;
    }
    return Value::list(std::move(parts));
  }
  // Leading and inner empty parts are kept: ",a,,b" gives ["", "a", "", "b"].
  const Searcher searcher(sep);
  std::size_t pos = 0;
  for (std::size_t hit = searcher.find(view); hit != std::string_view::npos;
       hit = searcher.find(view, pos)) {
    parts.push_back(Value::text(std::string(view.substr(pos, hit - pos))));
    pos = hit + sep.size();
  }
  // The part after the last separator is always pushed. With "a,b,," the list is ["a", "b", "",
  // ""] before the trailing empties are dropped, leaving ["a", "b"]. An empty input ends as an
  // empty list.
  parts.push_back(Value::text(std::string(view.substr(pos))));
  // Trailing empty parts are dropped.
  while (!parts.empty() && parts.back().as_text().empty()) {
    parts.pop_back();
  }
  return Value::list(std::move(parts));
}

Result truncate(const Value& input, const FilterArgs& args) {
  // Nil passes through unchanged instead of becoming text.
  if (input.is_nil()) {
    return input;
  }
  VT_ASSIGN_OR_RETURN(const std::int64_t length, integer_arg_or(args, 0, 50));
  const TextArg text(input);
  const TextArg ellipsis(arg_or(args, 1, Value::view("...")));
  // Lengths are counted in UTF-8 characters. A negative length, or a text no longer than it, comes
  // back whole.
  if (length < 0 || utf8_length(text.view()) <= static_cast<std::size_t>(length)) {
    return Value::text(std::string(text.view()));
  }
  // The ellipsis counts towards the length: "Hello world" with length 8 keeps 8 - 3 = 5 characters
  // and gives "Hello...". When the length is shorter than the ellipsis, keep is 0 and the result
  // is the ellipsis alone, longer than asked.
  const std::int64_t keep =
      std::max<std::int64_t>(length - static_cast<std::int64_t>(utf8_length(ellipsis.view())), 0);
  std::string out(text.view().substr(0, utf8_prefix_bytes(text.view(), keep)));
  out += ellipsis.view();
  return Value::text(std::move(out));
}

Result truncatewords(const Value& input, const FilterArgs& args) {
  if (input.is_nil()) {
    return input;
  }
  VT_ASSIGN_OR_RETURN(const std::int64_t limit, integer_arg_or(args, 0, 15));
  // A limit of 0 or below still keeps one word.
  const std::int64_t words = std::max<std::int64_t>(limit, 1);
  const TextArg text(input);
  const TextArg ellipsis(arg_or(args, 1, Value::view("...")));
  const std::string_view view = text.view();
  std::string out;
  std::int64_t count = 0;
  // Words are runs of non-blanks. Kept words are joined by single spaces, and this joined form is
  // used only when some word lies past the limit.
  for (std::size_t i = 0; i < view.size();) {
    while (i < view.size() && is_whitespace(view[i])) {
      ++i;
    }
    if (i == view.size()) {
      break;
    }
    // This check runs after blanks are skipped, so the ellipsis is added only when another word
    // really follows. "a  b c" with 2 gives "a b...", but with 3 it returns "a  b c" as written.
    if (count == words) {
      out += ellipsis.view();
      return Value::text(std::move(out));
    }
    const std::size_t start = i;
    while (i < view.size() && !is_whitespace(view[i])) {
      ++i;
    }
    if (count++ > 0) {
      out += ' ';
    }
    out += view.substr(start, i - start);
  }
  return Value::text(std::string(view));
}

// Each entry holds a name, a function and two counts. The counts match the fewest and the most
// positional arguments that function reads. Entries are in name order.
constexpr FilterSpec kTextFilters[] = {
    {"append", append, 1, 1},
    {"capitalize", capitalize, 0, 0},
    {"downcase", downcase, 0, 0},
    {"lstrip", lstrip, 0, 0},
    {"newline_to_br", newline_to_br, 0, 0},
    {"prepend", prepend, 1, 1},
    {"remove", remove, 1, 1},
    {"remove_first", remove_first, 1, 1},
    {"remove_last", remove_last, 1, 1},
    {"replace", replace, 1, 2},
    {"replace_first", replace_first, 1, 2},
    {"replace_last", replace_last, 2, 2},
    {"rstrip", rstrip, 0, 0},
    {"split", split, 1, 1},
    {"strip", strip, 0, 0},
    {"strip_newlines", strip_newlines, 0, 0},
    {"truncate", truncate, 0, 2},
    {"truncatewords", truncatewords, 0, 2},
    {"upcase", upcase, 0, 0},
};

}  // namespace

// The span views a static table, so it stays valid for the whole run.
std::span<const FilterSpec> text_filters() {
  return kTextFilters;
}

}  // namespace vt::liquid
