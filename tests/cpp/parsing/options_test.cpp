/*
 * Tests the FilterOptions defaults and its chainable presets. Each preset sets a fixed
 * special-token table, the trim and tool flags, and a start mode. Fields set outside the presets
 * survive later preset calls. It also checks that the token table hashes with json::key_hash and
 * can be searched with a string_view.
 */
#include "parsing/options.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "json/key_hash.h"
#include "parsing/filter.h"

namespace vt::parsing {
namespace {

using enum FilterMode;

TEST(FilterOptions, Defaults) {
  const FilterOptions options;
  EXPECT_TRUE(options.special_tokens.empty());
  EXPECT_TRUE(options.inclusive_stops.empty());
  EXPECT_TRUE(options.exclusive_stops.empty());
  // chunk_size defaults to 1, and the largest 64-bit value is kept unchanged.
  EXPECT_EQ(options.chunk_size, 1u);
  EXPECT_TRUE(options.zarn_decode_xml_text);
  EXPECT_FALSE(options.right_trimmed || options.left_trimmed || options.stream_tool_actions ||
               options.multi_source_citations || options.zarn_tool_calls);
  EXPECT_EQ(options.start_mode, PlainText);
  EXPECT_EQ(FilterOptions().with_chunk_size(std::numeric_limits<std::uint64_t>::max()).chunk_size,
            std::numeric_limits<std::uint64_t>::max());
}

TEST(FilterOptions, TokenTableHashesWithTheKeyedHash) {
  // Callers choose the stops; the standard string hash would let them choose texts that collide.
  const SpecialTokenTable table = FilterOptions().vtx3().special_tokens;
  for (const auto& [text, mode] : table)
    EXPECT_EQ(table.hash_function()(text), json::key_hash(text)) << text;
  // A view finds a stored text without a copy.
  EXPECT_EQ(table.find(std::string_view("<|END_ACTION|>"))->second, Ignore);
}

// vtx4 is vtx3 plus the text keys, and vtx5 is vtx4 with the action keys swapped for the zarn
// tool_calls pair. In the multi-hop table, "Answer:" maps to Answer, not GroundedAnswer.
TEST(FilterOptions, PresetTables) {
  const SpecialTokenTable vtx3 = {
      {"<|START_RESPONSE|>", GroundedAnswer}, {"<|END_RESPONSE|>", Ignore},
      {"<|START_THINKING|>", Reasoning},      {"<|END_THINKING|>", GroundedAnswer},
      {"<|START_ACTION|>", ToolAction},       {"<|END_ACTION|>", Ignore}};
  EXPECT_EQ(FilterOptions().vtx3().special_tokens, vtx3);
  SpecialTokenTable vtx4 = vtx3;
  vtx4.insert({{"<|START_TEXT|>", GroundedAnswer}, {"<|END_TEXT|>", Ignore}});
  EXPECT_EQ(FilterOptions().vtx4().special_tokens, vtx4);
  SpecialTokenTable vtx5 = vtx4;
  vtx5.erase("<|START_ACTION|>");
  vtx5.erase("<|END_ACTION|>");
  vtx5.insert({{"<zarn:tool_calls>", ToolAction}, {"</zarn:tool_calls>", Ignore}});
  EXPECT_EQ(FilterOptions().vtx5().special_tokens, vtx5);
  const SpecialTokenTable multi_hop = {{"Grounded answer:", GroundedAnswer},
                                       {"Answer:", Answer},
                                       {"Plan:", Reasoning},
                                       {"Reflection:", Reasoning},
                                       {"Action:", ToolAction},
                                       {"Relevant Documents:", Ignore},
                                       {"Cited Documents:", Ignore}};
  EXPECT_EQ(FilterOptions().handle_multi_hop().special_tokens, multi_hop);
  const SpecialTokenTable search = {
      {"Search:", SearchQuery}, {"|||", NextSearchQuery}, {"\n", NextSearchQuery}};
  EXPECT_EQ(FilterOptions().handle_search_query().special_tokens, search);
}

// The expected zarn value applies to both zarn_tool_calls and zarn_nested_xml.
struct FlagCase {
  const char* name;
  FilterOptions options;
  bool zarn;
  bool decode_xml;
  FilterMode start;
};

// All format presets right-trim, stream tool actions, expect call ids and allow multi-source
// citations. Calling vtx3 after vtx5 resets the zarn flags and XML decoding to vtx3's values, and
// start_in_answer changes only the start mode.
TEST(FilterOptions, PresetFlags) {
  const FlagCase cases[] = {
      {"vtx3", FilterOptions().vtx3(), false, true, GroundedAnswer},
      {"vtx4", FilterOptions().vtx4(), false, true, Reasoning},
      {"vtx5", FilterOptions().vtx5(), true, false, Reasoning},
      {"vtx5 then vtx3", FilterOptions().vtx5().vtx3(), false, true, GroundedAnswer},
      {"vtx4 start_in_answer", FilterOptions().vtx4().start_in_answer(), false, true,
       GroundedAnswer},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.options.right_trimmed && c.options.stream_tool_actions &&
                c.options.expect_tool_call_id && c.options.multi_source_citations);
    EXPECT_EQ(c.options.zarn_tool_calls, c.zarn);
    EXPECT_EQ(c.options.zarn_nested_xml, c.zarn);
    EXPECT_EQ(c.options.zarn_decode_xml_text, c.decode_xml);
    EXPECT_EQ(c.options.start_mode, c.start);
  }
  // The older presets start in Ignore, so text before their first key is dropped, and they do not
  // stream tool actions.
  for (const FilterOptions& older :
       {FilterOptions().handle_rag(), FilterOptions().handle_multi_hop(),
        FilterOptions().handle_search_query()}) {
    EXPECT_TRUE(older.right_trimmed);
    EXPECT_FALSE(older.stream_tool_actions);
    EXPECT_EQ(older.start_mode, Ignore);
  }
}

// The chunk size, trimming, processed-parameter and stop settings made before the presets are
// still there after three preset calls. The table has no zarn key but has "<|START_TEXT|>" and
// "Answer:", and the start mode is handle_rag's Ignore.
TEST(FilterOptions, PresetsComposeAndLeaveOtherFieldsAlone) {
  const FilterOptions options = FilterOptions()
                                    .with_chunk_size(4)
                                    .with_left_trimmed()
                                    .with_stream_processed_params()
                                    .with_exclusive_stops({"x"})
                                    .vtx5()
                                    .vtx3()
                                    .handle_rag();
  EXPECT_EQ(options.chunk_size, 4u);
  EXPECT_TRUE(options.left_trimmed && options.stream_processed_params);
  EXPECT_EQ(options.exclusive_stops, std::vector<std::string>{"x"});
  EXPECT_FALSE(options.special_tokens.contains("<zarn:tool_calls>"));
  EXPECT_TRUE(options.special_tokens.contains("<|START_TEXT|>"));
  EXPECT_TRUE(options.special_tokens.contains("Answer:"));
  EXPECT_EQ(options.start_mode, Ignore);
}

TEST(FilterOptions, NoToolsAndRemoveToken) {
  // Removing a token that is not in the table is allowed and changes nothing.
  const FilterOptions options = FilterOptions().vtx5().vtx3().no_tools().remove_token("absent");
  for (const char* key :
       {"<|START_ACTION|>", "<|END_ACTION|>", "<zarn:tool_calls>", "</zarn:tool_calls>"}) {
    EXPECT_FALSE(options.special_tokens.contains(key)) << key;
  }
  EXPECT_EQ(options.special_tokens.size(), 6u);
  FilterImpl filter(FilterOptions().vtx5().no_tools().start_in_answer());
  // With the tool keys removed, the zarn tag is plain text, and in answer mode the whole write
  // comes out unchanged.
  EXPECT_EQ(aggregate(filter.write_text("a<zarn:tool_calls>b")).content, "a<zarn:tool_calls>b");
}

}  // namespace
}  // namespace vt::parsing
