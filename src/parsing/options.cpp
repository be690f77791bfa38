/*
 * Builds FilterOptions values: each method copies the options it is called on, changes a few
 * fields and returns the copy, so calls chain and the receiver stays as it was. The presets edit
 * the special token table through apply_tokens and then set the flags and start mode that go with
 * that table. The order of chained calls matters: a later preset overwrites the mode of a key an
 * earlier one inserted, and removes keys an earlier one added.
 */
#include "parsing/options.h"

#include <initializer_list>
#include <utility>

namespace vt::parsing {
namespace {

using enum FilterMode;

// A key text and the mode the filter enters when it meets it; the view is copied into a
// std::string when inserted.
struct TokenEntry {
  std::string_view text;
  FilterMode mode;
};

// A preset removes, then inserts; later insertions of the same key replace earlier ones.
void apply_tokens(SpecialTokenTable& table, std::initializer_list<std::string_view> removed,
                  std::initializer_list<TokenEntry> inserted) {
  // Removal runs first, so a key that is both removed and inserted ends up present with the
  // inserted mode.
  for (const std::string_view key : removed) table.erase(std::string(key));
  for (const TokenEntry& entry : inserted) table.insert_or_assign(std::string(entry.text), entry.mode);
}

// `zarn` picks which tool-call parser the filter uses and drives two XML flags with it. For
// example, (false, GroundedAnswer) gives zarn_tool_calls false, zarn_decode_xml_text true and
// zarn_nested_xml false. These overwrite any earlier with_zarn_decode_xml_text or
// with_zarn_nested_xml call.
void set_format_flags(FilterOptions& options, bool zarn, FilterMode start) {
  options.right_trimmed = true;
  options.stream_tool_actions = true;
  options.expect_tool_call_id = true;
  options.multi_source_citations = true;
  options.zarn_tool_calls = zarn;
  options.zarn_decode_xml_text = !zarn;
  options.zarn_nested_xml = zarn;
  options.start_mode = start;
}

// Two tool-call markup pairs; each preset below removes the pair it does not use, so only its own
// pair enters ToolAction.
constexpr std::string_view kStartAction = "<|START_ACTION|>";
constexpr std::string_view kEndAction = "<|END_ACTION|>";
constexpr std::string_view kZarnOpen = "<zarn:tool_calls>";
constexpr std::string_view kZarnClose = "</zarn:tool_calls>";

}  // namespace

FilterOptions FilterOptions::with_chunk_size(std::uint64_t size) const {
  FilterOptions out = *this;
  out.chunk_size = size;
  return out;
}

FilterOptions FilterOptions::with_left_trimmed() const {
  FilterOptions out = *this;
  out.left_trimmed = true;
  return out;
}

FilterOptions FilterOptions::with_right_trimmed() const {
  FilterOptions out = *this;
  out.right_trimmed = true;
  return out;
}

FilterOptions FilterOptions::with_inclusive_stops(std::vector<std::string> stops) const {
  FilterOptions out = *this;
  out.inclusive_stops = std::move(stops);
  return out;
}

FilterOptions FilterOptions::with_exclusive_stops(std::vector<std::string> stops) const {
  FilterOptions out = *this;
  out.exclusive_stops = std::move(stops);
  return out;
}

FilterOptions FilterOptions::with_stream_tool_actions() const {
  FilterOptions out = *this;
  out.stream_tool_actions = true;
  return out;
}

FilterOptions FilterOptions::with_stream_processed_params() const {
  FilterOptions out = *this;
  out.stream_processed_params = true;
  return out;
}

FilterOptions FilterOptions::with_stream_non_grounded_answer() const {
  FilterOptions out = *this;
  out.stream_non_grounded_answer = true;
  return out;
}

FilterOptions FilterOptions::with_zarn_decode_xml_text(bool on) const {
  FilterOptions out = *this;
  out.zarn_decode_xml_text = on;
  return out;
}

FilterOptions FilterOptions::with_zarn_nested_xml(bool on) const {
  FilterOptions out = *this;
  out.zarn_nested_xml = on;
  return out;
}

FilterOptions FilterOptions::remove_token(std::string_view token) const {
  FilterOptions out = *this;
  out.special_tokens.erase(std::string(token));
  return out;
}

// Removes both tool-call pairs, so neither switches mode and their text stays with the current
// mode.
FilterOptions FilterOptions::no_tools() const {
  FilterOptions out = *this;
  apply_tokens(out.special_tokens, {kStartAction, kEndAction, kZarnOpen, kZarnClose}, {});
  return out;
}

FilterOptions FilterOptions::start_in_answer() const {
  FilterOptions out = *this;
  out.start_mode = GroundedAnswer;
  return out;
}

FilterOptions FilterOptions::vtx3() const {
  FilterOptions out = *this;
  apply_tokens(out.special_tokens, {kZarnOpen, kZarnClose},
               {{"<|START_RESPONSE|>", GroundedAnswer},
                {"<|END_RESPONSE|>", Ignore},
                {"<|START_THINKING|>", Reasoning},
                {"<|END_THINKING|>", GroundedAnswer},
                {kStartAction, ToolAction},
                {kEndAction, Ignore}});
  set_format_flags(out, false, GroundedAnswer);
  return out;
}

FilterOptions FilterOptions::vtx4() const {
  FilterOptions out = *this;
  apply_tokens(out.special_tokens, {kZarnOpen, kZarnClose},
               {{"<|START_TEXT|>", GroundedAnswer},
                {"<|END_TEXT|>", Ignore},
                {"<|START_THINKING|>", Reasoning},
                {"<|END_THINKING|>", GroundedAnswer},
                {kStartAction, ToolAction},
                {kEndAction, Ignore},
                {"<|START_RESPONSE|>", GroundedAnswer},
                {"<|END_RESPONSE|>", Ignore}});
  // Starting in Reasoning, text before any key is handled as reasoning.
  set_format_flags(out, false, Reasoning);
  return out;
}

FilterOptions FilterOptions::vtx5() const {
  FilterOptions out = *this;
  apply_tokens(out.special_tokens, {kStartAction, kEndAction},
               {{"<|START_TEXT|>", GroundedAnswer},
                {"<|END_TEXT|>", Ignore},
                {"<|START_THINKING|>", Reasoning},
                {"<|END_THINKING|>", GroundedAnswer},
                {kZarnOpen, ToolAction},
                {kZarnClose, Ignore},
                {"<|START_RESPONSE|>", GroundedAnswer},
                {"<|END_RESPONSE|>", Ignore}});
  set_format_flags(out, true, Reasoning);
  return out;
}

FilterOptions FilterOptions::handle_rag() const {
  FilterOptions out = *this;
  // Adds keys without removing any, so a table built by an earlier preset keeps its keys. With
  // start mode Ignore, nothing before the first key is output.
  apply_tokens(out.special_tokens, {}, {{"Grounded answer:", GroundedAnswer}, {"Answer:", Answer}});
  out.right_trimmed = true;
  out.start_mode = Ignore;
  return out;
}

FilterOptions FilterOptions::handle_multi_hop() const {
  FilterOptions out = *this;
  apply_tokens(out.special_tokens, {},
               {{"Grounded answer:", GroundedAnswer},
                {"Answer:", Answer},
                {"Plan:", Reasoning},
                {"Reflection:", Reasoning},
                {"Action:", ToolAction},
                {"Relevant Documents:", Ignore},
                {"Cited Documents:", Ignore}});
  out.right_trimmed = true;
  out.start_mode = Ignore;
  return out;
}

FilterOptions FilterOptions::handle_search_query() const {
  FilterOptions out = *this;
  // Both "|||" and "\n" enter NextSearchQuery, which the filter runs as SearchQuery, moving to the
  // next query index only once the current query emitted text. For example, "Search: a|||b" yields
  // "a" at index 0 and "b" at index 1, while "Search:\n a" keeps index 0, since nothing was
  // emitted before the newline.
  apply_tokens(out.special_tokens, {},
               {{"Search:", SearchQuery}, {"|||", NextSearchQuery}, {"\n", NextSearchQuery}});
  out.right_trimmed = true;
  out.start_mode = Ignore;
  return out;
}

}  // namespace vt::parsing
