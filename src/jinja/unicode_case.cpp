#include "jinja/unicode_case.h"

#include <algorithm>
#include <span>

#include "jinja/unicode_case_table.h"
#include "util/ascii.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vt::jinja::unicode_case {
namespace {

using table::CaseMapping;
using table::PropertyRun;

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

// The run that starts at or before `c` and is the last to do so; runs never overlap.
template <typename Run>
const Run* run_at(std::span<const Run> runs, char32_t c) {
  const auto after = std::upper_bound(runs.begin(), runs.end(), c,
                                      [](char32_t v, const Run& run) { return v < run.first; });
  if (after == runs.begin())
    return nullptr;
  const Run& run = *(after - 1);
  if (c > run.last || (c - run.first) % run.stride != 0)
    return nullptr;
  return &run;
}

// Most text is ASCII: decode it without a call.
char32_t next_scalar(std::string_view text, std::size_t& pos) {
  const unsigned char byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return byte;
  }
  return utf8::next_scalar(text, pos);
}

bool has(std::span<const PropertyRun> runs, char32_t c) {
  return run_at(runs, c) != nullptr;
}

bool is_lowercase(char32_t c) {
  if (c < 0x80)
    return c >= 'a' && c <= 'z';
  return has(table::lowercase(), c);
}
bool is_uppercase(char32_t c) {
  if (c < 0x80)
    return c >= 'A' && c <= 'Z';
  return has(table::uppercase(), c);
}
bool is_titlecase(char32_t c) {
  return c >= 0x80 && has(table::titlecase(), c);
}
bool is_cased(char32_t c) {
  return is_lowercase(c) || is_uppercase(c) || is_titlecase(c);
}
bool is_case_ignorable(char32_t c) {
  if (c < 0x80)
    return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
  return has(table::case_ignorable(), c);
}

void append_mapped(std::string& out, const CaseMapping& mapping, char32_t c) {
  const auto special = std::lower_bound(
      mapping.specials.begin(), mapping.specials.end(), c,
      [](const table::SpecialMapping& entry, char32_t v) { return entry.from < v; });
  if (special != mapping.specials.end() && special->from == c) {
    for (const char32_t to : special->to) {
      if (to != 0)
        utf8::append_scalar(out, to);
    }
    return;
  }
  const table::CaseRun* run = run_at(mapping.runs, c);
  utf8::append_scalar(out,
                      run ? static_cast<char32_t>(static_cast<std::int32_t>(c) + run->delta) : c);
}

// Lowers text one scalar at a time, choosing the final form of a capital sigma that ends a word.
// `preceded_by_cased` says whether the last scalar that is not case-ignorable was cased, so no
// step looks backwards; looking forwards stops at the first scalar that is not case-ignorable,
// so each one is looked at by one sigma at most.
class Lowerer {
 public:
  explicit Lowerer(std::string_view text) : text_(text) {}

  // Appends the lowered scalar `c`, which ends at byte `next` of the text.
  void append(std::string& out, char32_t c, std::size_t next) {
    if (c < 0x80) {
      out.push_back(ascii::to_lower(static_cast<char>(c)));
    } else if (c == kCapitalSigma) {
      utf8::append_scalar(
          out, preceded_by_cased_ && !followed_by_cased(next) ? kFinalSigma : kSmallSigma);
    } else {
      append_mapped(out, table::lower(), c);
    }
    note(c);
  }

  // Records a scalar passed on without lowering.
  void note(char32_t c) {
    if (!is_case_ignorable(c))
      preceded_by_cased_ = is_cased(c);
  }

 private:
  bool followed_by_cased(std::size_t pos) const {
    while (pos < text_.size()) {
      const char32_t c = next_scalar(text_, pos);
      if (!is_case_ignorable(c))
        return is_cased(c);
    }
    return false;
  }

  std::string_view text_;
  bool preceded_by_cased_ = false;
};

bool is_ascii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) {
    any |= static_cast<unsigned char>(c);
  }
  return any < 0x80;
}

// What opens a word besides white space: a hyphen or an opening bracket ("Well-Known (Yes)"),
// while an apostrophe or a dot inside a word does not ("They're", "A.b").
bool opens_word(char32_t c) {
  return c == '-' || c == '(' || c == '[' || c == '{' || c == '<';
}

// Python's rule: some scalar is cased, and none has one of the two other cases.
bool cased_only_as(std::string_view text, bool (*wanted)(char32_t), bool (*other)(char32_t)) {
  bool cased = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_scalar(text, pos);
    if (other(c) || is_titlecase(c))
      return false;
    cased = cased || wanted(c);
  }
  return cased;
}

}  // namespace

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) {
    return ascii::uppered(text);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_scalar(text, pos);
    if (c < 0x80) {
      out.push_back(ascii::to_upper(static_cast<char>(c)));
    } else {
      append_mapped(out, table::upper(), c);
    }
  }
  return out;
}

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) {
    return ascii::lowered(text);
  }
  std::string out;
  out.reserve(text.size());
  Lowerer lowerer(text);
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_scalar(text, pos);
    lowerer.append(out, c, pos);
  }
  return out;
}

std::string fold(std::string_view text) {
  if (is_ascii(text)) {
    return ascii::lowered(text);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_scalar(text, pos);
    if (c < 0x80) {
      out.push_back(ascii::to_lower(static_cast<char>(c)));
    } else {
      append_mapped(out, table::fold(), c);
    }
  }
  return out;
}

std::string to_title(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Lowerer lowerer(text);
  bool word_start = true;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_scalar(text, pos);
    if (whitespace::is_white_space(c) || opens_word(c)) {
      utf8::append_scalar(out, c);
      lowerer.note(c);
      word_start = true;
    } else if (word_start) {
      // Left out of the lowerer's view: the rest of the word lowers as a text of its own, so a
      // capital sigma right after the first letter is not final ("ΑΣ" becomes "Ασ").
      append_mapped(out, table::upper(), c);
      word_start = false;
    } else {
      lowerer.append(out, c, pos);
    }
  }
  return out;
}

std::string capitalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Lowerer lowerer(text);
  for (std::size_t pos = 0; pos < text.size();) {
    const bool first = pos == 0;
    const char32_t c = next_scalar(text, pos);
    if (first) {
      append_mapped(out, table::title(), c);
      lowerer.note(c);
    } else {
      lowerer.append(out, c, pos);
    }
  }
  return out;
}

bool is_lower(std::string_view text) {
  return cased_only_as(text, is_lowercase, is_uppercase);
}
bool is_upper(std::string_view text) {
  return cased_only_as(text, is_uppercase, is_lowercase);
}

}  // namespace vt::jinja::unicode_case
