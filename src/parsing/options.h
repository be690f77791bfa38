// The whole configuration of one streaming filter: a plain value, copied at every builder step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/key_hash.h"
#include "parsing/filter_mode.h"

namespace vt::json {
class Value;
}
namespace vt::model {
struct Message;
}

namespace vt::parsing {

// Callers pick the stop texts, so the table hashes with the keyed hash: texts made to share one
// value of the standard string hash would turn every lookup into a search.
using SpecialTokenTable =
    std::unordered_map<std::string, FilterMode, json::KeyHash, std::equal_to<>>;

struct FilterOptions {
  std::vector<std::string> inclusive_stops;
  std::vector<std::string> exclusive_stops;
  // Document identifier by [tool_call_index][tool_result_index].
  std::vector<std::vector<std::string>> document_lookup;
  SpecialTokenTable special_tokens;
  // Write calls gathered before text is handed on; 0 and 1 both mean every call.
  std::uint64_t chunk_size = 1;
  bool left_trimmed = false;
  bool right_trimmed = false;
  bool stream_non_grounded_answer = false;
  bool stream_tool_actions = false;
  bool stream_processed_params = false;
  bool expect_tool_call_id = false;
  bool multi_source_citations = false;
  bool zarn_tool_calls = false;
  bool zarn_decode_xml_text = true;
  bool zarn_nested_xml = false;
  FilterMode start_mode = FilterMode::PlainText;

  // Builder steps: each returns a modified copy.
  FilterOptions with_chunk_size(std::uint64_t size) const;
  FilterOptions with_left_trimmed() const;
  FilterOptions with_right_trimmed() const;
  FilterOptions with_inclusive_stops(std::vector<std::string> stops) const;
  FilterOptions with_exclusive_stops(std::vector<std::string> stops) const;
  FilterOptions with_stream_tool_actions() const;
  FilterOptions with_stream_processed_params() const;
  FilterOptions with_stream_non_grounded_answer() const;
  FilterOptions with_zarn_decode_xml_text(bool on) const;
  FilterOptions with_zarn_nested_xml(bool on) const;
  FilterOptions remove_token(std::string_view token) const;
  FilterOptions no_tools() const;
  FilterOptions start_in_answer() const;
  // Numbers the conversation's tool calls as rendering does and keeps their document ids.
  FilterOptions with_message_history(const std::vector<model::Message>& messages,
                                     const std::vector<json::Value>& documents) const;

  // Format presets.
  FilterOptions vtx3() const;
  FilterOptions vtx4() const;
  FilterOptions vtx5() const;
  // Older text-marker presets.
  FilterOptions handle_rag() const;
  FilterOptions handle_multi_hop() const;
  FilterOptions handle_search_query() const;
};

}  // namespace vt::parsing
