// The ten regular expressions of the tool-call parsers, compiled once per process on first use and
// shared read-only afterwards. `\s` in them stands for Unicode White_Space, written out as a class.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace re2 {
class RE2;
}

namespace vt::parsing::patterns {

// JSON action blocks.
const re2::RE2& param_regex();         // "parameters":\s*\{\s*"
const re2::RE2& raw_param_regex();     // "parameters":\s*
const re2::RE2& tool_name_regex();     // "tool_name":\s*"
const re2::RE2& param_name_regex();    // \s*:\s*
const re2::RE2& tool_call_id_regex();  // "tool_call(_id)?":\s*"

// Nested zarn markup; group 1 of the opening tags is the attribute text.
const re2::RE2& value_open_re();           // \s*<\s*zarn:value\s+([^>]*)>
const re2::RE2& value_close_re();          // \s*</\s*zarn:value\s*>
const re2::RE2& tool_call_open_re();       // \s*<\s*zarn:tool_call\s+([^>]*)>
const re2::RE2& tool_call_close_re();      // \s*</\s*zarn:tool_call\s*>
const re2::RE2& value_close_in_leaf_re();  // </\s*zarn:value\s*>

struct PatternMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  // Group 1 when the pattern has one.
  std::string_view group;
};

// Leftmost-first search of `pattern` in text[from, text.size()); positions are offsets in `text`.
std::optional<PatternMatch> search(const re2::RE2& pattern, std::string_view text,
                                   std::size_t from = 0);

}  // namespace vt::parsing::patterns
