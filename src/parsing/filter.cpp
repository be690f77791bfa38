#include "parsing/filter.h"

#include <utility>

#include "parsing/utf8_prelude.h"
#include "util/log.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace vt::parsing {
namespace {

using enum FilterMode;
using Kind = SpecialTokenMatch::Kind;

constexpr std::string_view kLogTarget = "varrow_tarvo::parsing::filter";

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t saturating_sub(std::size_t a, std::size_t b) {
  return a > b ? a - b : 0;
}

// Stop text goes out raw; bytes that are not UTF-8 are replaced rather than passed on.
std::string well_formed(std::string_view text) {
  return utf8::is_valid(text) ? std::string(text) : utf8::decode_lenient(text);
}

void warn_if_converted(const Utf8Prelude& prelude, std::string_view raw) {
  if (!prelude.converted())
    return;
  log::warn(kLogTarget, [&] { return "emitting invalid utf8: " + format_bytes(raw); });
}

}  // namespace

FilterImpl::FilterImpl() = default;

FilterImpl::FilterImpl(FilterOptions options) {
  apply_options(std::move(options));
}

void FilterImpl::apply_options(FilterOptions options) {
  chunk_size_ = options.chunk_size;
  right_trimmed_ = options.right_trimmed;
  stream_non_grounded_answer_ = options.stream_non_grounded_answer;
  stream_tool_actions_ = options.stream_tool_actions;
  stream_processed_params_ = options.stream_processed_params;
  expect_tool_call_id_ = options.expect_tool_call_id;
  zarn_tool_calls_ = options.zarn_tool_calls;
  zarn_decode_xml_text_ = options.zarn_decode_xml_text;
  zarn_nested_xml_ = options.zarn_nested_xml;
  trim_left_pending_ = options.left_trimmed;
  current_mode_ = options.start_mode;
  citations_ = CitationParser({options.multi_source_citations, options.stream_non_grounded_answer,
                               std::move(options.document_lookup)});

  // Later insertions replace earlier ones: a stop beats a special token of the same text, and an
  // exclusive stop beats an inclusive one. Empty stops would match everywhere; they are left out.
  for (auto& [text, mode] : options.special_tokens)
    special_tokens_.insert_or_assign(text, mode);
  for (std::string& stop : options.inclusive_stops) {
    if (!stop.empty())
      special_tokens_.insert_or_assign(std::move(stop), InclusiveStop);
  }
  for (std::string& stop : options.exclusive_stops) {
    if (!stop.empty())
      special_tokens_.insert_or_assign(std::move(stop), ExclusiveStop);
  }
  token_index_ = SpecialTokenIndex(special_tokens_);
}

ToolCallSwitches FilterImpl::tool_call_switches() const {
  return {stream_tool_actions_, stream_processed_params_, expect_tool_call_id_,
          zarn_decode_xml_text_, zarn_nested_xml_};
}

inline void FilterImpl::drop_front(std::size_t bytes) {
  handled_ += bytes;
  key_free_ = saturating_sub(key_free_, bytes);
  pending_valid_ = saturating_sub(pending_valid_, bytes);
  white_space_.drop_front(bytes);
  if (pending_valid_ > 0 && is_continuation_byte(pending_[handled_]))
    pending_valid_ = 0;
  citations_.text_moved(bytes);
}

void FilterImpl::drop_tool_call_held_text() {
  if (current_mode_ != ToolAction)
    return;
  if (zarn_tool_calls_) {
    zarn_parser_.drop_held_text();
  } else {
    action_parser_.drop_held_text();
  }
}

inline std::size_t FilterImpl::known_valid(std::string_view text) const {
  if (pending_valid_ <= text.size())
    return pending_valid_;
  // The text ends inside the known-valid bytes; back off to the character boundary.
  std::size_t length = text.size();
  while (length > 0 && is_continuation_byte(pending_[handled_ + length]))
    --length;
  return length;
}

std::vector<FilterOutput> FilterImpl::write_text(std::string_view text) {
  std::vector<FilterOutput> records;
  OutputList out(records);
  write_text(text, out);
  return records;
}

void FilterImpl::write_aggregated(std::string_view text, FilterAggregatedResult& result,
                                  Utf8Text form) {
  Aggregation out(result);
  write_text(text, out, form);
  out.finish();
}

void FilterImpl::write_text(std::string_view text, OutputSink& out, Utf8Text form) {
  if (finished_)
    return;
  // Well-formed text after well-formed pending text keeps all of it known to be well-formed.
  const bool all_valid = form == Utf8Text::Valid && pending_valid_ == pending_.size() - handled_;
  pending_.append(text);
  if (all_valid)
    pending_valid_ = pending_.size() - handled_;

  while (true) {
    const std::string_view pending = std::string_view(pending_).substr(handled_);
    const TokenMatch match =
        token_index_.empty() ? TokenMatch{} : token_index_.find(pending, key_free_);
    if (match.kind == Kind::Partial) {
      // What may be the start of a key holds everything before it too.
      key_free_ = match.settled;
      compact_pending();
      return;
    }
    if (match.kind == Kind::NoMatch) {
      key_free_ = match.settled;
      break;
    }
    if ((current_mode_ == Answer || current_mode_ == GroundedAnswer) && match.mode == Answer) {
      // Not special inside an answer: the rest is text of the current mode, and a later key is
      // not looked at while this one stays pending.
      key_free_ = match.settled;
      break;
    }
    if (match.mode == InclusiveStop || match.mode == ExclusiveStop) {
      emit_stop(match, pending, out);
      drop_tool_call_held_text();
      pending_.clear();
      handled_ = 0;
      key_free_ = 0;
      pending_valid_ = 0;
      white_space_.forget();
      finished_ = true;
      return;
    }
    if (match.start > 0)
      handle_token(current_mode_, pending.substr(0, match.start), true, out);
    // The key ends the handler's text: what it left before the key goes with the key.
    drop_tool_call_held_text();
    drop_front(match.start + match.length);
    key_free_ = 0;
    enter_mode(match.mode);
  }

  const std::string_view pending = std::string_view(pending_).substr(handled_);
  if (!pending.empty()) {
    ++chunk_counter_;
    if (chunk_size_ <= 1 || chunk_counter_ >= chunk_size_) {
      const std::size_t consumed = handle_token(current_mode_, pending, false, out);
      drop_front(std::min(consumed, pending.size()));
      chunk_counter_ = 0;
    }
  }
  compact_pending();
}

void FilterImpl::compact_pending() {
  if (handled_ == pending_.size()) {
    pending_.clear();
    handled_ = 0;
  } else if (handled_ >= pending_.size() - handled_) {
    // Moving the rest only once the handled bytes outnumber it keeps every byte's share of
    // the moves constant.
    pending_.erase(0, handled_);
    handled_ = 0;
  }
}

void FilterImpl::emit_stop(const TokenMatch& match, std::string_view pending, OutputSink& out) {
  // Bytes of an open citation that went out already are not repeated.
  const std::size_t streamed =
      static_cast<std::size_t>(citations_.open_citation_emitted().value_or(0));
  if (match.mode == InclusiveStop) {
    const std::size_t end = match.start + match.length;
    out.text(streamed < end ? well_formed(pending.substr(streamed, end - streamed)) : std::string(),
             false);
    return;
  }
  if (match.start == 0)
    return;
  std::string text =
      streamed < match.start ? well_formed(pending.substr(streamed, match.start - streamed)) : "";
  std::string_view kept = text;
  if (right_trimmed_)
    kept = whitespace::trim_end(kept);
  if (trim_left_pending_) {
    kept = whitespace::trim_start(kept);
    if (!kept.empty())
      trim_left_pending_ = false;
  }
  out.text(kept, false);
}

void FilterImpl::enter_mode(FilterMode table_mode) {
  switch (table_mode) {
    case Answer:
    case SearchQuery:
      trim_left_pending_ = true;
      break;
    case NextSearchQuery:
      trim_left_pending_ = true;
      if (search_query_emitted_) {
        ++search_query_index_;
        search_query_emitted_ = false;
      }
      break;
    default:
      break;
  }
  const FilterMode mode = table_mode == NextSearchQuery ? SearchQuery : table_mode;
  // The text of the old mode was dropped with the key, and with it an open citation's bytes.
  citations_.forget_open_citation();
  if (mode == Reasoning) {
    citations_.start_segment();
    trim_left_pending_ = true;
    // Reasoning turns right trimming on for the rest of the stream.
    right_trimmed_ = true;
  } else if (mode == GroundedAnswer) {
    citations_.start_segment();
    if (stream_non_grounded_answer_)
      trim_left_pending_ = true;
  }
  current_mode_ = mode;
}

std::size_t FilterImpl::handle_token(FilterMode mode, std::string_view text, bool final,
                                     OutputSink& out) {
  switch (mode) {
    case PlainText:
      return process_text(text, final, out);
    case Ignore:
    case NextSearchQuery:
      return 0;
    case ToolAction:
      return handle_tool_action(text, final, out);
    case Reasoning:
    case GroundedAnswer:
      return handle_citations(mode, text, final, out);
    case Answer:
      return stream_non_grounded_answer_ ? process_text(text, final, out) : text.size();
    case InclusiveStop:
    case ExclusiveStop:
      log::error(kLogTarget,
                 [] { return std::string("in stop mode but we should have already stopped"); });
      return 0;
    case SearchQuery:
      return handle_search_query(text, final, out);
  }
  return 0;
}

inline FilterImpl::Trimmed FilterImpl::trim(std::string_view text, bool pending_positions) {
  if (right_trimmed_ && pending_positions) {
    text = text.substr(0, white_space_.start_in(text));
  } else if (right_trimmed_) {
    white_space_.forget();
    text = whitespace::trim_end(text);
  }
  if (!trim_left_pending_)
    return {text, 0, false};
  const std::size_t lead = whitespace::leading_length(text);
  if (lead == text.size())
    return {{}, lead, true};
  trim_left_pending_ = false;
  return {text.substr(lead), lead, false};
}

inline Utf8Prelude FilterImpl::read_utf8(std::string_view text, bool final) {
  Utf8Prelude prelude(text, known_valid(text), final);
  pending_valid_ = std::max(pending_valid_, prelude.valid_length());
  return prelude;
}

std::size_t FilterImpl::process_text(std::string_view text, bool final, OutputSink& out) {
  const Utf8Prelude prelude = read_utf8(text, final);
  warn_if_converted(prelude, text);
  const Trimmed trimmed = trim(prelude.text(), !prelude.converted());
  if (!trimmed.text.empty())
    out.text(trimmed.text, false);
  return prelude.original_length(trimmed.lead + trimmed.text.size());
}

std::size_t FilterImpl::handle_search_query(std::string_view text, bool final, OutputSink& out) {
  const Utf8Prelude prelude = read_utf8(text, final);
  warn_if_converted(prelude, text);
  const Trimmed trimmed = trim(prelude.text(), !prelude.converted());
  if (!trimmed.text.empty()) {
    out.search_query(SearchQueryDelta{search_query_index_, std::string(trimmed.text)});
    search_query_emitted_ = true;
  }
  return prelude.original_length(trimmed.lead + trimmed.text.size());
}

std::size_t FilterImpl::handle_citations(FilterMode mode, std::string_view text, bool final,
                                         OutputSink& out) {
  const Utf8Prelude prelude = read_utf8(text, final);
  warn_if_converted(prelude, text);
  const Trimmed trimmed = trim(prelude.text(), !prelude.converted());
  if (trimmed.nothing_left)
    return prelude.original_length(trimmed.lead);
  const bool is_reasoning = mode == Reasoning;
  // Reasoning is reported only alongside tool-call pieces.
  const bool reported = !is_reasoning || stream_tool_actions_;

  if (citations_.take_plain_text(trimmed.text)) {
    if (reported && !trimmed.text.empty())
      out.text(trimmed.text, is_reasoning);
    return final ? text.size() : prelude.original_length(trimmed.text.size() + trimmed.lead);
  }
  FilterOutput& output = citation_output_;
  // A citation held back for its closing tag is released once its segment ends, as it would
  // have streamed, so that the model's text does not depend on where the tokens were cut.
  const CitationYield step = citations_.parse_citations_into(trimmed.text, mode, output, final);
  // The parser remembers positions in the text it saw; those are not pending positions when
  // the text was converted or trimmed at its front.
  if (prelude.converted() || trimmed.lead > 0)
    citations_.text_moved(std::string_view::npos);
  if (step.produced && (!output.text.empty() || !output.citations.empty())) {
    if (reported)
      out.cited_text(output.text, std::move(output.citations), is_reasoning);
    output.text.clear();
    output.citations.clear();
  }
  if (!final)
    return prelude.original_length(step.consumed + trimmed.lead);
  // What the parser still holds can no longer become a tag: it goes out raw, minus what an
  // open citation streamed.
  std::string_view rest = trimmed.text.substr(std::min(step.consumed, trimmed.text.size()));
  if (const auto streamed = citations_.open_citation_emitted())
    rest = *streamed < rest.size() ? rest.substr(static_cast<std::size_t>(*streamed)) : "";
  if (!rest.empty() && reported)
    out.text(rest, is_reasoning);
  return text.size();
}

std::size_t FilterImpl::handle_tool_action(std::string_view text, bool final, OutputSink& out) {
  const Utf8Prelude prelude = read_utf8(text, final);
  const std::string_view converted = prelude.text();
  const std::size_t consumed = zarn_tool_calls_
                                   ? zarn_parser_.parse(converted, tool_call_switches(), out)
                                   : action_parser_.parse(converted, tool_call_switches(), out);
  return prelude.original_length(std::min(consumed, converted.size()));
}

void FilterImpl::flush_step(OutputSink& out) {
  finished_ = true;
  const std::string_view pending = std::string_view(pending_).substr(handled_);
  if (!pending.empty() && current_mode_ != InclusiveStop && current_mode_ != ExclusiveStop) {
    handle_token(current_mode_, pending, true, out);
  }
  drop_tool_call_held_text();
  pending_.clear();
  handled_ = 0;
  key_free_ = 0;
  pending_valid_ = 0;
  white_space_.forget();
}

FilterAggregatedResult FilterImpl::flush_partials() {
  FilterAggregatedResult result;
  Aggregation out(result);
  flush_step(out);
  out.finish();
  return result;
}

FilterAggregatedResult FilterImpl::process_full(std::span<const std::string> tokens) {
  FilterAggregatedResult result;
  Aggregation all(result);
  for (const std::string& token : tokens)
    write_text(token, all);
  flush_step(all);
  all.finish();
  return result;
}

FilterAggregatedResult FilterImpl::process_full_text(std::string_view text) {
  FilterAggregatedResult result;
  Aggregation all(result);
  const auto write = [&](std::string_view piece) { write_text(piece, all); };
  // Each write ends at most at one key, so the text before every key is handled exactly as
  // when the generation streams.
  std::size_t position = 0;
  while (position < text.size() && !finished_) {
    const std::string_view rest = text.substr(position);
    const TokenMatch match = token_index_.empty() ? TokenMatch{} : token_index_.find(rest, 0);
    if (match.kind != Kind::Full) {
      write(rest);
      break;
    }
    write(rest.substr(0, match.start + match.length));
    position += match.start + match.length;
  }
  flush_step(all);
  all.finish();
  return result;
}

std::vector<bool> FilterImpl::classify_content_chunks(std::span<const std::string> chunks) {
  std::vector<bool> out;
  out.reserve(chunks.size());
  for (const std::string& chunk : chunks) {
    FilterAggregatedResult result;
    write_aggregated(chunk, result);
    out.push_back(result.content.has_value());
  }
  return out;
}

}  // namespace vt::parsing
