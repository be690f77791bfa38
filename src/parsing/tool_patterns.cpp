/*
 * Compiles each tool-call pattern with RE2 on the first call of its accessor and keeps it in a
 * function-local static, so every later call returns the same compiled object. Before compiling,
 * every \s escape is rewritten to an explicit Unicode White_Space class. A pattern that fails to
 * compile throws InternalFailure with the accessor's text, and RE2's own error logging is off.
 * search() runs one unanchored match over a range and turns RE2's pieces into byte offsets and an
 * optional group-1 view.
 */
#include "parsing/tool_patterns.h"

#include <re2/re2.h>

#include <string>

#include "util/internal_failure.h"

namespace vt::parsing::patterns {
namespace {

// Unicode White_Space; RE2's own \s covers ASCII only.
constexpr std::string_view kWhiteSpace =
    "[\\t-\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
    "\\x{3000}]";

// Replaces every `\s` of `pattern` by the Unicode white-space class.
std::string with_unicode_white_space(std::string_view pattern) {
  // Escape pairs are read as units, so in a doubled backslash followed by s the s is copied
  // literally, not replaced; a lone trailing backslash is copied as it is.
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 's') {
        out += kWhiteSpace;
      } else {
        out += pattern.substr(i, 2);
      }
      // Skips the escaped character, which was already written.
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

class CompiledPattern {
 public:
  CompiledPattern(std::string_view pattern, std::string_view failure_text)
      : regex_(with_unicode_white_space(pattern), options()) {
    // A compile failure becomes an exception here, so an accessor never returns a regex that
    // failed to build.
    if (!regex_.ok())
      throw InternalFailure(std::string(failure_text));
  }
  const re2::RE2& get() const { return regex_; }

 private:
  // Only logging changes; every other option keeps RE2's default, UTF-8 input among them.
  static re2::RE2::Options options() {
    re2::RE2::Options options;
    options.set_log_errors(false);
    return options;
  }
  re2::RE2 regex_;
};

}  // namespace

const re2::RE2& param_regex() {
  // C++ runs a function-local static's initialization once, even under concurrent first calls; if
  // it throws, the next call tries again.
  static const CompiledPattern pattern(R"("parameters":\s*\{\s*")", "Invalid parameters regex");
  return pattern.get();
}

const re2::RE2& raw_param_regex() {
  static const CompiledPattern pattern(R"("parameters":\s*)", "Invalid raw parameters regex");
  return pattern.get();
}

const re2::RE2& tool_name_regex() {
  static const CompiledPattern pattern(R"("tool_name":\s*")", "Invalid tool_name regex");
  return pattern.get();
}

const re2::RE2& param_name_regex() {
  static const CompiledPattern pattern(R"(\s*:\s*)", "Invalid param name regex");
  return pattern.get();
}

const re2::RE2& tool_call_id_regex() {
  // (_id)? is a capturing group, so search() reports "_id" as group for tool_call_id and an empty
  // group for tool_call.
  static const CompiledPattern pattern(R"("tool_call(_id)?":\s*")", "Invalid tool_call_id regex");
  return pattern.get();
}

const re2::RE2& value_open_re() {
  static const CompiledPattern pattern(R"(\s*<\s*zarn:value\s+([^>]*)>)",
                                       "invalid value open regex");
  return pattern.get();
}

const re2::RE2& value_close_re() {
  static const CompiledPattern pattern(R"(\s*</\s*zarn:value\s*>)", "invalid value close regex");
  return pattern.get();
}

const re2::RE2& tool_call_open_re() {
  static const CompiledPattern pattern(R"(\s*<\s*zarn:tool_call\s+([^>]*)>)",
                                       "invalid tool_call open regex");
  return pattern.get();
}

const re2::RE2& tool_call_close_re() {
  static const CompiledPattern pattern(R"(\s*</\s*zarn:tool_call\s*>)",
                                       "invalid tool_call close regex");
  return pattern.get();
}

const re2::RE2& value_close_in_leaf_re() {
  static const CompiledPattern pattern(R"(</\s*zarn:value\s*>)", "invalid leaf value close regex");
  return pattern.get();
}

std::optional<PatternMatch> search(const re2::RE2& pattern, std::string_view text,
                                   std::size_t from) {
  re2::StringPiece groups[2];
  // Only the whole match and, when the pattern has one, group 1 are requested, matching the two
  // slots of groups.
  const int group_count = pattern.NumberOfCapturingGroups() >= 1 ? 2 : 1;
  // Matching the whole text from startpos, rather than a substring, keeps the reported pieces
  // inside text, so offsets come straight from pointer differences.
  if (!pattern.Match(re2::StringPiece(text.data(), text.size()), from, text.size(),
                     re2::RE2::UNANCHORED, groups, group_count)) {
    return std::nullopt;
  }
  PatternMatch match;
  match.start = static_cast<std::size_t>(groups[0].data() - text.data());
  match.end = match.start + groups[0].size();
  // A group that took no part in the match comes back with a null data pointer, leaving group
  // empty.
  if (group_count == 2 && groups[1].data() != nullptr) {
    match.group = std::string_view(groups[1].data(), groups[1].size());
  }
  return match;
}

}  // namespace vt::parsing::patterns
