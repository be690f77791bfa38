// The two forms of a write agree: the records a write returns, aggregated, equal the result the
// same write merges straight into a caller's record, at every write of every kind of stream, and
// the faces' well-formed form equals the checked one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsing/filter.h"
#include "util/utf8.h"

namespace vt::parsing {
namespace {

// One named generation with the options to filter it by.
struct Stream {
  const char* label;
  FilterOptions options;
  std::string generation;
};

// Concatenates `times` copies of piece, making generations long enough to cross many write
// boundaries.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Generations covering plain text with multibyte characters, the vtx3, vtx4 and vtx5 presets with
// tool actions, held and unclosed citations, search queries, multi-hop, stops and chunking.
// Several end with markup left open, so the flush has held text to release.
std::vector<Stream> streams() {
  const std::string action =
      R"([{"tool_call_id": "0", "tool_name": "search", "parameters": {"query": "tides", "n": 3}},)"
      R"( {"tool_call_id": "1", "tool_name": "list", "parameters": {}}])";
  const std::string flat =
      R"(<zarn:tool_call id="0" name="search"><zarn:tool_param name="q" string="true">t)"
      R"(ides</zarn:tool_param></zarn:tool_call><zarn:tool_call id="1" name="x"></zarn:tool_call>)";
  const std::string nested =
      R"(<zarn:tool_call id="0" name="s"><zarn:value name="o" type="dict"><zarn:value name="a" )"
      R"(type="json">5</zarn:value></zarn:value></zarn:tool_call>)";
  const std::string cited = "Tides <zq>follow the moon</zq: 0:[1,2],1:[0]> twice a day. ";
  return {
      {"plain text", FilterOptions(), "Plain text, caf\xC3\xA9 and \xE2\x82\xAC signs. "},
      {"format 3", FilterOptions().vtx3(),
       "<|START_THINKING|> plan <zq: 1>x</zq: 1><|END_THINKING|><|START_ACTION|>" + action +
           "<|END_ACTION|><|START_RESPONSE|>" + repeat("<zq: 0,1>cited</zq: 0,1> text ", 3) +
           "<|END_RESPONSE|>after"},
      {"format 4, reasoning reported", FilterOptions().vtx4().with_stream_tool_actions(),
       repeat(cited, 3) + "an unfinished <zq<|END_THINKING|><|START_ACTION|>" + action +
           "<|END_ACTION|><|START_RESPONSE|>" + repeat(cited, 4) + "<zq>open"},
      {"format 4, processed parameters",
       FilterOptions().vtx4().with_stream_processed_params().start_in_answer(),
       "<|START_ACTION|>" + action + "<|END_ACTION|>" + cited},
      {"format 4, held citations", FilterOptions().vtx4().with_stream_non_grounded_answer(),
       "<|END_THINKING|>" + repeat(cited, 3) + "<zq>never closed"},
      {"format 5, flat calls", FilterOptions().vtx5().with_stream_processed_params(),
       "<|END_THINKING|><zarn:tool_calls>" + flat + "</zarn:tool_calls>" + cited},
      {"format 5, nested calls", FilterOptions().vtx5().with_zarn_nested_xml(true),
       "<|END_THINKING|><zarn:tool_calls>" + nested + "</zarn:tool_calls>"},
      {"search queries", FilterOptions().handle_search_query(),
       "Search: tides and moon|||sun\n\nlast one  "},
      {"multi-hop", FilterOptions().handle_multi_hop(),
       "Plan: look\nAction: " + action + "\nGrounded answer: <zq: 0>yes</zq: 0> Answer: no"},
      {"exclusive stop, trimmed",
       FilterOptions().with_right_trimmed().with_exclusive_stops({"STOP"}),
       "text before  STOP after"},
      {"inclusive stop in a citation", FilterOptions().vtx4().with_inclusive_stops({"END"}),
       "<|END_THINKING|>a <zq>open END rest"},
      {"chunks of three writes", FilterOptions().vtx4().with_chunk_size(3), repeat(cited, 2)},
  };
}

// A text in pieces of `size` characters (so each piece is well-formed when the text is).
std::vector<std::string> pieces(const std::string& text, std::size_t size) {
  // Each piece advances over up to `size` scalars with utf8::next_scalar, so a cut never falls
  // inside a character, and the last piece may hold fewer. With size 4, "café" is one piece of
  // five bytes.
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    for (std::size_t n = 0; n < size && end < text.size(); ++n)
      utf8::next_scalar(text, end);
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// Four filters with the same options get the same pieces. records returns outputs, checked and
// well_formed merge into a fresh result (the latter told the piece is valid UTF-8), and into_one
// merges every write into one Aggregation. After each write, the aggregated outputs must equal
// both merged results.
TEST(FilterForms, RecordsAggregatedEqualTheMergedWriteAtEveryWrite) {
  for (const Stream& stream : streams()) {
    for (const std::size_t size : {1u, 3u, 4u, 64u}) {
      SCOPED_TRACE(testing::Message() << stream.label << ", pieces of " << size);
      FilterImpl records(stream.options);
      FilterImpl checked(stream.options);
      FilterImpl well_formed(stream.options);
      FilterImpl into_one(stream.options);
      // Every write merged into one result, from the records and straight from the filter.
      FilterAggregatedResult from_records;
      FilterAggregatedResult merged_whole;
      // Each Aggregation merges into the result it was built on; finish is called on both before
      // those results are compared.
      Aggregation all_records(from_records);
      Aggregation all_merged(merged_whole);
      for (const std::string& piece : pieces(stream.generation, size)) {
        std::vector<FilterOutput> outputs = records.write_text(piece);
        FilterAggregatedResult merged;
        checked.write_aggregated(piece, merged);
        FilterAggregatedResult merged_valid;
        // Utf8Text::Valid is a true claim here only because pieces are cut on scalar boundaries.
        well_formed.write_aggregated(piece, merged_valid, Utf8Text::Valid);
        ASSERT_EQ(aggregate(outputs), merged) << piece;
        ASSERT_EQ(merged_valid, merged) << piece;
        all_records.add(std::move(outputs));
        into_one.write_text(piece, all_merged);
      }
      // Over the whole stream, merging all returned outputs must equal merging every write
      // straight into one result, and all three flushes must agree.
      all_records.finish();
      all_merged.finish();
      EXPECT_EQ(from_records, merged_whole);
      const FilterAggregatedResult flushed = records.flush_partials();
      EXPECT_EQ(checked.flush_partials(), flushed);
      EXPECT_EQ(well_formed.flush_partials(), flushed);
    }
  }
}

}  // namespace
}  // namespace vt::parsing
