/*
 * Strips inline citation markup from streamed answer and reasoning text, emits the remaining text,
 * and records each cited span with its sources and its start and end positions in scalars counted
 * across the segment. parse_citations_into drives parse_one repeatedly, and parse_one finds an
 * opening tag through locate_opening and find_opening, then a closing tag through find_an_element.
 * parse_sources turns the ids inside a tag into tool and result indices. Between calls, the held
 * search positions (scan_, held_opening_) and the streamed-prefix offset (open_citation_emitted_)
 * let a longer text resume where the last one stopped. text_moved must shift or drop those
 * positions whenever bytes leave the front of the pending text.
 */
#include "parsing/citations.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "parsing/find_partial.h"
#include "parsing/quick_white_space.h"
#include "util/log.h"
#include "util/utf8.h"

namespace vt::parsing {
namespace {

constexpr std::string_view kLogTarget = "varrow_tarvo::parsing::citations_filter";
constexpr std::string_view kSingleOpen = "<zq: ";
constexpr std::string_view kMultiOpen = "<zq>";
constexpr std::string_view kClose = "</zq: ";

// An unsigned 64-bit decimal with an optional leading '+'.
std::optional<std::uint64_t> parse_index(std::string_view text) {
  // The digits are not trimmed, so "+12" gives 12, while " 12", "" and "+" give nothing.
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Rejects the digit that would pass the 64-bit maximum before the multiply and add can wrap.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Calls `visit` with every piece of `text` between the separators, empty pieces included.
template <class Visit>
void split(std::string_view text, char separator, Visit&& visit) {
  // An empty text, or one without the separator, visits exactly one piece; "1,,2" visits "1", ""
  // and "2".
  while (true) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
      visit(text);
      return;
    }
    visit(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::vector<std::uint64_t> convert_string_to_int_list(std::string_view text) {
  std::vector<std::uint64_t> out;
  // Parts that fail to parse are dropped silently, so "1, 2" gives only [1] because of the space.
  split(text, ',', [&](std::string_view part) {
    if (const std::optional<std::uint64_t> value = parse_index(part))
      out.push_back(*value);
  });
  return out;
}

std::vector<std::string> resolve_document_ids(const std::vector<std::string>& row,
                                              const std::vector<std::uint64_t>& indices) {
  std::vector<std::string> out;
  out.reserve(indices.size());
  for (const std::uint64_t index : indices)
    out.push_back(index < row.size() ? row[index] : "");
  return out;
}

void CitationParser::start_segment() {
  segment_chars_ = 0;
  segment_bytes_ = 0;
  forget_open_citation();
}

void CitationParser::forget_open_citation() {
  open_citation_emitted_.reset();
  scan_.reset();
  held_opening_.reset();
}

// Moves held positions back by the dropped byte count. A mark that the drop passes is forgotten
// instead, and npos passes every mark. For example, a held opening at start 5, scanned 9, becomes
// 2 and 6 after dropping 3.
void CitationParser::move_marks(std::size_t dropped) {
  if (held_opening_) {
    if (dropped > held_opening_->start) {
      held_opening_.reset();
    } else {
      held_opening_->start -= dropped;
      held_opening_->scanned -= dropped;
    }
  }
  if (!scan_)
    return;
  // A held closing prefix that the drop cuts into can no longer be found, so the whole scan is
  // dropped.
  if (dropped > scan_->open_start || dropped > scan_->scanned) {
    scan_.reset();
    return;
  }
  scan_->scanned -= dropped;
  scan_->open_start -= dropped;
  scan_->open_end -= dropped;
  if (scan_->close_prefix) {
    if (*scan_->close_prefix < dropped) {
      scan_.reset();
      return;
    }
    *scan_->close_prefix -= dropped;
  }
}

void CitationParser::count(std::string_view text) {
  segment_chars_ += utf8::count_scalars(text);
  segment_bytes_ += text.size();
}

CitationYield CitationParser::emit_plain_text_citation_output(std::string_view text,
                                                              FilterOutput& output) {
  count(text);
  output.text.append(text);
  return {text.size(), true};
}

std::vector<Source> CitationParser::parse_sources(std::string_view ids, bool multi_source) const {
  std::vector<Source> sources;
  // A single-source tag gives at most one source, always with tool index 0, and none when no index
  // parses.
  if (!multi_source) {
    std::vector<std::uint64_t> indices = convert_string_to_int_list(ids);
    if (!indices.empty())
      sources.push_back({0, std::move(indices), {}});
    return sources;
  }
  // Every piece before a ']' is one group; what follows the last ']' is not.
  std::string_view rest = quick_white_space::trim(ids);
  sources.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), ']')));
  // Traced on "0:[1,2],1:[3]": the first group "0:[1,2" yields tool 0 with results [1,2], then
  // ",1:[3" loses its comma and yields tool 1 with [3].
  for (std::size_t close = rest.find(']'); close != std::string_view::npos;
       rest.remove_prefix(close + 1), close = rest.find(']')) {
    std::string_view group = rest.substr(0, close);
    while (group.starts_with(','))
      group.remove_prefix(1);
    const std::size_t colons =
        static_cast<std::size_t>(std::count(group.begin(), group.end(), ':'));
    // A group with no colon or with several is skipped whole, with a warning.
    if (colons != 1) {
      log::warn(kLogTarget, [&] {
        return "Invalid citation, not 2 elements after split on ':': len=" +
               std::to_string(colons + 1);
      });
      continue;
    }
    const std::size_t colon = group.find(':');
    const std::optional<std::uint64_t> tool =
        parse_index(quick_white_space::trim(group.substr(0, colon)));
    if (!tool) {
      log::warn(kLogTarget, [] { return std::string("Invalid citation tool index"); });
      continue;
    }
    std::string_view results = group.substr(colon + 1);
    while (results.starts_with('['))
      results.remove_prefix(1);
    Source source{*tool, {}, {}};
    source.tool_result_indices.reserve(
        1 + static_cast<std::size_t>(std::count(results.begin(), results.end(), ',')));
    split(results, ',', [&](std::string_view item) {
      if (const std::optional<std::uint64_t> index = parse_index(quick_white_space::trim(item))) {
        source.tool_result_indices.push_back(*index);
      } else {
        log::warn(kLogTarget, [] { return std::string("Invalid citation result index"); });
      }
    });
    // Kept even when every result index failed, leaving an empty result list.
    sources.push_back(std::move(source));
  }
  return sources;
}

CitationElement CitationParser::find_an_element(std::string_view text, std::string_view prefix,
                                                bool multi_source, std::size_t from,
                                                std::size_t end_from) const {
  const std::string_view key[] = {prefix};
  const SpecialTokenMatch match = find_partial(text.substr(from), key);
  const std::size_t start = from + match.start;
  switch (match.kind) {
    case SpecialTokenMatch::Kind::Full: {
      // The '>' search starts past the tag's first byte and past any bytes the caller already
      // knows hold none.
      const std::size_t end = text.find('>', std::max(start + 1, end_from));
      if (end == std::string_view::npos)
        return {start, std::nullopt, {}};
      const std::size_t ids_at = start + prefix.size();
      return {start, end, parse_sources(text.substr(ids_at, end - ids_at), multi_source)};
    }
    case SpecialTokenMatch::Kind::Partial:
      return {start, std::nullopt, {}};
    case SpecialTokenMatch::Kind::NoMatch:
      break;
  }
  return {};
}

CitationParser::OpeningTag CitationParser::find_opening(std::string_view text, std::size_t from,
                                                        std::size_t end_from) const {
  if (!settings_.multi_source_citations) {
    const CitationElement element = find_an_element(text, kSingleOpen, false, from, end_from);
    return {element.start, element.end};
  }
  // The multi-source opening carries no ids, so its end is simply the position of its own last
  // byte.
  const std::size_t at = text.find(kMultiOpen, from);
  if (at != std::string_view::npos)
    return {at, at + kMultiOpen.size() - 1};
  // A text ending in a proper prefix of the opening reports a start without an end, so the caller
  // holds the text until more arrives.
  for (std::size_t length = kMultiOpen.size() - 1; length > 0; --length) {
    if (text.ends_with(kMultiOpen.substr(0, length)))
      return {text.size() - length, std::nullopt};
  }
  return {};
}

CitationParser::OpeningTag CitationParser::locate_opening(std::string_view text,
                                                          bool may_remember) {
  // Resumes only when the text is at least as long as the one last searched, that is, when it
  // grew.
  const bool resume = may_remember && held_opening_ && held_opening_->scanned <= text.size();
  const std::size_t from = resume ? held_opening_->start : text.find('<');
  if (from == std::string_view::npos)
    return {};
  const OpeningTag opening = find_opening(text, from, resume ? held_opening_->scanned : 0);
  if (may_remember) {
    // Remembered only while the tag is unfinished; a complete or absent tag clears the hold.
    if (opening.start && !opening.end) {
      held_opening_ = HeldOpening{*opening.start, text.size()};
    } else {
      held_opening_.reset();
    }
  }
  return opening;
}

CitationParser::OneStep CitationParser::parse_one(std::string_view text, FilterMode mode,
                                                  bool may_remember, bool hold_open,
                                                  FilterOutput& output) {
  // The held scan applies only to the first step of a call and only when the text has not shrunk
  // since it was taken.
  const bool use_scan = may_remember && scan_ && scan_->scanned <= text.size();
  std::size_t open_start = 0;
  std::size_t open_end = 0;
  if (use_scan) {
    open_start = scan_->open_start;
    open_end = scan_->open_end;
  } else {
    const OpeningTag opening = locate_opening(text, may_remember);
    // A '<' that begins no tag is plain text.
    if (!opening.start)
      return {StepEnd::Done, emit_plain_text_citation_output(text, output)};
    // An unfinished opening tag holds everything, the text before it included.
    if (!opening.end)
      return {};
    open_start = *opening.start;
    open_end = *opening.end;
  }

  CitationElement closing;
  // A complete closing prefix is already known, so only its '>' is searched for, starting from the
  // first unsearched byte.
  if (use_scan && scan_->close_prefix) {
    const std::size_t at = *scan_->close_prefix;
    const std::size_t end = text.find('>', std::max(at + 1, scan_->scanned));
    closing.start = at;
    if (end != std::string_view::npos) {
      const std::size_t ids_at = at + kClose.size();
      closing.end = end;
      closing.sources =
          parse_sources(text.substr(ids_at, end - ids_at), settings_.multi_source_citations);
    }
  } else {
    const std::size_t resume = kClose.size() - 1;
    // Steps back by one byte less than the closing prefix's length, so a prefix split across old
    // and new bytes is still found; with scanned 20, the search starts at 15.
    const std::size_t from = use_scan && scan_->scanned > resume ? scan_->scanned - resume : 0;
    // Every tag begins with '<': new bytes without one cannot begin the closing tag. They are
    // few, and read faster in place than by a call.
    if (std::find(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())),
                  text.end(), '<') != text.end())
      closing = find_an_element(text, kClose, settings_.multi_source_citations, from);
  }

  if (!closing.end) {
    if (may_remember) {
      // Only a whole closing prefix is remembered; a partial one is searched for again on the next
      // call.
      const bool complete_prefix = closing.start && text.substr(*closing.start).starts_with(kClose);
      // Field by field: this runs on every held write, and a whole-record copy of a fresh
      // temporary stalls on its just-written bytes.
      HeldScan& scan = scan_ ? *scan_ : scan_.emplace(HeldScan{});
      scan.scanned = text.size();
      scan.open_start = open_start;
      scan.open_end = open_end;
      scan.close_prefix = complete_prefix ? closing.start : std::nullopt;
    }
    if (hold_open)
      return {};
    // Stream the open citation's text; its characters are counted once it closes.
    const std::string_view before = text.substr(0, open_start);
    const std::size_t size_before = output.text.size();
    // Once the citation has streamed, the pending text begins with its tag.
    if (!before.empty()) {
      count(before);
      output.text.append(before);
    }
    // Skipped once the streamed offset already reaches the end of the text.
    if (!(open_citation_emitted_ && *open_citation_emitted_ >= text.size())) {
      const std::size_t from =
          open_citation_emitted_ ? static_cast<std::size_t>(*open_citation_emitted_) : open_end + 1;
      const std::size_t to = closing.start ? *closing.start : text.size();
      // Only what went out counts: a held partial closing tag that turns out to be text goes out
      // with the next write, and the end of the text releases it raw.
      open_citation_emitted_ = std::max(from, to) - open_start;
      if (to > from)
        output.text.append(text.substr(from, to - from));
    }
    // When nothing new went out, nothing is consumed and the text stays held.
    if (output.text.size() == size_before)
      return {};
    return {StepEnd::Done, {open_start, true}};
  }

  const std::size_t close_start = *closing.start;
  const std::size_t close_end = *closing.end;
  // A closing tag that starts inside the opening tag is logged and nothing is consumed.
  if (open_end > close_start) {
    log::warn(kLogTarget, [&] {
      return "Invalid citation: text=" + std::string(text) +
             ", start_first_id=" + std::to_string(open_start) +
             ", start_last_id=" + std::to_string(close_start);
    });
    return {};
  }
  scan_.reset();

  const std::string_view before = text.substr(0, open_start);
  const std::string_view cited = text.substr(open_end + 1, close_start - open_end - 1);
  FilterCitation citation;
  // Positions are in scalars across the segment: with 0 counted so far, a two-character lead and a
  // three-character span give start 2 and end 5.
  count(before);
  citation.start_index = segment_chars_;
  count(cited);
  citation.end_index = segment_chars_;

  // A span that already streamed sends only its unsent rest; otherwise the lead and the span go
  // out together here.
  if (open_citation_emitted_) {
    const std::size_t streamed = static_cast<std::size_t>(*open_citation_emitted_);
    if (streamed < close_start)
      output.text.append(text.substr(streamed, close_start - streamed));
  } else {
    output.text.append(before).append(cited);
  }
  open_citation_emitted_.reset();

  citation.sources = std::move(closing.sources);
  if (!settings_.document_lookup.empty()) {
    for (Source& source : citation.sources) {
      // Sources whose tool index lies past the lookup keep empty document ids.
      if (source.tool_call_index < settings_.document_lookup.size()) {
        source.document_ids = resolve_document_ids(
            settings_.document_lookup[source.tool_call_index], source.tool_result_indices);
      }
    }
  }
  citation.text = std::string(cited);
  citation.is_thinking = mode == FilterMode::Reasoning;
  output.citations.push_back(std::move(citation));
  // Consumes through the closing tag's '>'.
  return {StepEnd::Closed, {close_end + 1, true}};
}

CitationYield CitationParser::parse_citations_into(std::string_view text, FilterMode mode,
                                                   FilterOutput& output, bool release_held) {
  const bool hold_open = settings_.stream_non_grounded_answer && !release_held;
  // Only this first step may use and update the held marks. Later steps see a suffix whose offsets
  // would not match them.
  OneStep one = parse_one(text, mode, true, hold_open, output);
  if (one.end != StepEnd::Closed)
    return one.yield;
  // What follows a closed citation joins its output.
  std::size_t consumed = one.yield.consumed;
  do {
    // Keeps parsing after each closed citation. The final step's consumed count is added too, and
    // it stays 0 when the rest is held.
    one = parse_one(text.substr(consumed), mode, false, hold_open, output);
    consumed += one.yield.consumed;
  } while (one.end == StepEnd::Closed);
  return {consumed, true};
}

CitationStep CitationParser::parse_citations(std::string_view text, FilterMode mode) {
  CitationStep step;
  FilterOutput output;
  const CitationYield yield = parse_citations_into(text, mode, output);
  // The output is attached only when the parse produced something, even if its text is empty.
  if (yield.produced)
    step.output = std::move(output);
  step.consumed = yield.consumed;
  return step;
}

}  // namespace vt::parsing
