// One streaming parse of one model generation: text arrives piece by piece, is cut at special
// tokens and stop sequences, and each piece goes to the handler of the mode it belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/action_parser.h"
#include "parsing/citations.h"
#include "parsing/filter_mode.h"
#include "parsing/options.h"
#include "parsing/output.h"
#include "parsing/special_token_index.h"
#include "parsing/tool_call_step.h"
#include "parsing/trailing_white_space.h"
#include "parsing/utf8_prelude.h"
#include "parsing/zarn_parser.h"

namespace vt::parsing {

// Whether a text is known to be well-formed UTF-8, as the hosts' texts are, so that the guard
// need not read it.
enum class Utf8Text { Unchecked, Valid };

class FilterImpl {
 public:
  // No special tokens, no stops, plain text.
  FilterImpl();
  explicit FilterImpl(FilterOptions options);

  // Configures a new filter; options changed afterwards do not reach it.
  void apply_options(FilterOptions options);

  // Feeds one piece of the generation; returns what it completes.
  std::vector<FilterOutput> write_text(std::string_view text);
  // The same, the records going to `out`.
  void write_text(std::string_view text, OutputSink& out, Utf8Text form = Utf8Text::Unchecked);
  // write_text then aggregate, straight into `result` (which starts empty): a host's write.
  void write_aggregated(std::string_view text, FilterAggregatedResult& result,
                        Utf8Text form = Utf8Text::Unchecked);
  // Ends the stream.
  FilterAggregatedResult flush_partials();
  // A whole generation at once, token by token or as one text.
  FilterAggregatedResult process_full(std::span<const std::string> tokens);
  FilterAggregatedResult process_full_text(std::string_view text);
  // Per chunk, whether writing it produced content.
  std::vector<bool> classify_content_chunks(std::span<const std::string> chunks);

 private:
  // Hands `text`, which starts at the front of the pending text, to the mode's handler;
  // returns the bytes consumed. `final`: no more text of this mode follows (a special token
  // or the end of the stream comes next), so nothing is held for more.
  std::size_t handle_token(FilterMode mode, std::string_view text, bool final, OutputSink& out);
  std::size_t process_text(std::string_view text, bool final, OutputSink& out);
  std::size_t handle_citations(FilterMode mode, std::string_view text, bool final, OutputSink& out);
  std::size_t handle_search_query(std::string_view text, bool final, OutputSink& out);
  std::size_t handle_tool_action(std::string_view text, bool final, OutputSink& out);

  // The text left for a handler after the trims; `nothing_left` when the left trim took all.
  struct Trimmed {
    std::string_view text;
    std::size_t lead = 0;
    bool nothing_left = false;
  };
  // `pending_positions`: the text's bytes are those at the front of the pending text.
  Trimmed trim(std::string_view text, bool pending_positions);
  Utf8Prelude read_utf8(std::string_view text, bool final);

  void emit_stop(const TokenMatch& match, std::string_view pending, OutputSink& out);
  void enter_mode(FilterMode table_mode);
  void drop_front(std::size_t bytes);
  // Gives back the handled front of pending_ when that is cheap or the front has grown large.
  void compact_pending();
  // Tells the tool-call parser that the text it left unconsumed is being discarded.
  void drop_tool_call_held_text();
  void flush_step(OutputSink& out);
  // Known-valid leading bytes of a text that starts at the front of the pending text.
  std::size_t known_valid(std::string_view text) const;
  ToolCallSwitches tool_call_switches() const;

  std::string pending_;
  // Bytes at the front of pending_ already handled; the pending text starts after them.
  std::size_t handled_ = 0;
  FilterMode current_mode_ = FilterMode::PlainText;
  SpecialTokenTable special_tokens_;
  SpecialTokenIndex token_index_;
  // No key starts before this many bytes of the pending text.
  std::size_t key_free_ = 0;
  // This many leading bytes of the pending text are well-formed UTF-8.
  std::size_t pending_valid_ = 0;
  // White space held by the right trim at the end of the pending text.
  TrailingWhiteSpace white_space_;
  std::uint64_t chunk_size_ = 1;
  std::uint64_t chunk_counter_ = 0;
  std::uint64_t search_query_index_ = 0;
  bool search_query_emitted_ = false;
  bool trim_left_pending_ = false;
  bool right_trimmed_ = false;
  bool stream_non_grounded_answer_ = false;
  bool stream_tool_actions_ = false;
  bool stream_processed_params_ = false;
  bool expect_tool_call_id_ = false;
  bool zarn_tool_calls_ = false;
  bool zarn_decode_xml_text_ = true;
  bool zarn_nested_xml_ = false;
  bool finished_ = false;
  CitationParser citations_;
  // The record citation parsing fills, kept with its storage between writes.
  FilterOutput citation_output_;
  ActionParser action_parser_;
  ZarnParser zarn_parser_;
};

}  // namespace vt::parsing
