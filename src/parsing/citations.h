// Inline citation markup in answer and reasoning text: the markup is removed, the text emitted,
// and each cited span reported with positions counted in the emitted text of the segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/filter_mode.h"
#include "parsing/output.h"
#include "util/utf8.h"

namespace vt::parsing {

// Splits at ',' and keeps every part that parses as an unsigned decimal (untrimmed).
std::vector<std::uint64_t> convert_string_to_int_list(std::string_view text);

// The document id of each result index through one row of the lookup; "" past the row's end.
std::vector<std::string> resolve_document_ids(const std::vector<std::string>& row,
                                              const std::vector<std::uint64_t>& indices);

struct CitationStep {
  std::optional<FilterOutput> output;
  std::size_t consumed = 0;
};

// What a parse added to the output it was handed.
struct CitationYield {
  std::size_t consumed = 0;
  // Whether the text yielded output at all (its text may still be empty).
  bool produced = false;
};

// One located tag: its first byte, its closing '>' and the sources between prefix and '>'.
struct CitationElement {
  std::optional<std::size_t> start;
  std::optional<std::size_t> end;
  std::vector<Source> sources;
};

class CitationParser {
 public:
  struct Settings {
    bool multi_source_citations = false;
    bool stream_non_grounded_answer = false;
    std::vector<std::vector<std::string>> document_lookup;
  };

  CitationParser() = default;
  explicit CitationParser(Settings settings) : settings_(std::move(settings)) {}

  // `text` is the mode's pending text; bytes not consumed are offered again, with more text
  // appended, on the next call.
  CitationStep parse_citations(std::string_view text, FilterMode mode);
  // The same, appending to `output` (which starts empty) rather than making a new record. With
  // `release_held`, a citation whose closing tag is missing streams even where the settings hold
  // it back.
  CitationYield parse_citations_into(std::string_view text, FilterMode mode, FilterOutput& output,
                                     bool release_held = false);

  // Counts the text into the segment and appends it to the output.
  CitationYield emit_plain_text_citation_output(std::string_view text, FilterOutput& output);
  // When `text` is plain to the parser (no markup in it, none held), counts it into the segment
  // and returns true: parse_citations_into would yield it whole, and the caller emits it itself.
  bool take_plain_text(std::string_view text) {
    // Without a held tag, a text without '<' is what parse_one finds plain after its search.
    if (scan_ || held_opening_)
      return false;
    // One pass over the short text looks for markup and for characters of more than one byte.
    unsigned char high_bits = 0;
    for (const char c : text) {
      if (c == '<')
        return false;
      high_bits |= static_cast<unsigned char>(c);
    }
    segment_chars_ += high_bits < 0x80 ? text.size() : utf8::count_scalars(text);
    segment_bytes_ += text.size();
    return true;
  }

  // Locates the first tag with `prefix` at or after `from`; its '>' is not looked for before
  // `end_from`, the caller knowing there is none there.
  CitationElement find_an_element(std::string_view text, std::string_view prefix, bool multi_source,
                                  std::size_t from = 0, std::size_t end_from = 0) const;

  // A new answer or reasoning segment begins.
  void start_segment();
  // The pending text that an open citation streamed from was dropped.
  void forget_open_citation();
  // The front of the text offered next is no longer the front of the text seen before.
  // `dropped` bytes left the front of the text offered next (npos: it changed otherwise).
  void text_moved(std::size_t dropped) {
    if (scan_ || held_opening_)
      move_marks(dropped);
  }

  // Bytes at the start of the pending text already emitted while a citation is open.
  std::optional<std::uint64_t> open_citation_emitted() const { return open_citation_emitted_; }
  std::uint64_t segment_chars() const { return segment_chars_; }
  std::uint64_t segment_bytes() const { return segment_bytes_; }

 private:
  // What the last search of a held text found, so that the next, longer text is not searched
  // again from its start.
  struct HeldScan {
    std::size_t scanned = 0;
    std::size_t open_start = 0;
    std::size_t open_end = 0;
    std::optional<std::size_t> close_prefix;  // a complete closing prefix without its '>'
  };

  struct OpeningTag {
    std::optional<std::size_t> start;
    std::optional<std::size_t> end;
  };

  // An opening tag still unfinished at the end of a held text: no tag starts before `start`, and
  // no '>' lies between it and `scanned`.
  struct HeldOpening {
    std::size_t start = 0;
    std::size_t scanned = 0;
  };

  enum class StepEnd { Closed, Done };
  struct OneStep {
    StepEnd end = StepEnd::Done;
    CitationYield yield;
  };

  // Appends to `output` what one citation (or the text without one) yields.
  OneStep parse_one(std::string_view text, FilterMode mode, bool may_remember, bool hold_open,
                    FilterOutput& output);
  OpeningTag find_opening(std::string_view text, std::size_t from, std::size_t end_from) const;
  // The opening tag of the text's first citation; none when the text has no '<' at all.
  OpeningTag locate_opening(std::string_view text, bool may_remember);
  std::vector<Source> parse_sources(std::string_view ids, bool multi_source) const;
  void count(std::string_view text);
  void move_marks(std::size_t dropped);

  Settings settings_;
  std::uint64_t segment_chars_ = 0;
  std::uint64_t segment_bytes_ = 0;
  std::optional<std::uint64_t> open_citation_emitted_;
  std::optional<HeldScan> scan_;
  std::optional<HeldOpening> held_opening_;
};

}  // namespace vt::parsing
