/*
 * Exercises the citation parser, which strips citation tags from model text and reports each cited
 * span with its character positions and sources. It covers two markups: single-source tags with a
 * comma list of ids, and multi-source tags whose closing tag carries tool:[results] groups. The
 * first tests call parse_citations directly and check the returned CitationStep (output text,
 * citations, bytes consumed), along with the parser's running character and byte counts. The
 * CitationStream tests instead push writes through FilterImpl with the stream helper. They check
 * what each write and the final flush release, including text held back while a tag may still be
 * forming.
 */
#include "parsing/citations.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "parsing/filter.h"
#include "support/log_capture.h"

namespace vt::parsing {
namespace {

using enum FilterMode;

// Single-source markup: the first flag is off, the second (streaming of non-grounded answers) is
// off, and the lookup is empty.
CitationParser single_source() {
  return CitationParser({false, false, {}});
}
// The lookup is indexed by tool index, then by result index, to give the document ids attached to
// each source; DocumentIdsFromTheLookup shows the mapping.
CitationParser multi_source(bool stream_non_grounded = false,
                            std::vector<std::vector<std::string>> lookup = {}) {
  return CitationParser({true, stream_non_grounded, std::move(lookup)});
}

// The output text equals the input and consumed counts bytes: "ö" takes two bytes in UTF-8, so
// "Hello wörld" is 11 characters but 12 bytes, which segment_chars and segment_bytes report apart.
TEST(Citations, PlainTextCountsCharactersAndBytes) {
  CitationParser parser = single_source();
  const CitationStep step = parser.parse_citations("Hello wörld", GroundedAnswer);
  ASSERT_TRUE(step.output);
  EXPECT_EQ(step.output->text, "Hello wörld");
  EXPECT_TRUE(step.output->citations.empty());
  EXPECT_EQ(step.consumed, 12u);
  EXPECT_EQ(parser.segment_chars(), 11u);
  EXPECT_EQ(parser.segment_bytes(), 12u);
}

// Positions carry over between calls: after the 6 characters of "Hello ", the cited "world" spans
// 6 to 11. Single-source ids land under tool index 0. Consumed is the full 25 bytes: 9 for the
// opening tag, 5 for "world", 10 for the closing tag and 1 for "!".
TEST(Citations, SingleSourceAfterEarlierText) {
  CitationParser parser = single_source();
  parser.parse_citations("Hello ", GroundedAnswer);
  const CitationStep step = parser.parse_citations("<zq: 1,2>world</zq: 1,2>!", GroundedAnswer);
  ASSERT_TRUE(step.output);
  EXPECT_EQ(step.output->text, "world!");
  const FilterCitation expected{6, 11, "world", {{0, {1, 2}, {}}}, false};
  EXPECT_EQ(step.output->citations, std::vector<FilterCitation>{expected});
  EXPECT_EQ(step.consumed, 25u);
}

// One closing-tag case: which markup to use, the ids written into the closing tag, the sources
// expected from them, and the log messages expected while parsing.
struct SourcesCase {
  bool multi;
  std::string closing_ids;
  std::vector<Source> sources;
  std::vector<std::string> warnings;
};

// In single-source markup a comma list becomes tool 0's results; an entry with a leading space
// ("1, 2" gives only 1) or a non-number is dropped, while "+3" and "007" parse. In multi-source
// markup a bad result index is logged and dropped while the rest of its group stays, and a group
// missing its closing bracket is dropped silently. A group that splits into three parts on ':' or
// has a non-numeric tool index yields no source. Duplicates are kept, and 18446744073709551616
// (2^64) overflows and is logged.
TEST(Citations, SourcesOfTheClosingTag) {
  const SourcesCase cases[] = {
      {false, "1, 2", {{0, {1}, {}}}, {}},
      {false, "x", {}, {}},
      {false, "+3,007", {{0, {3, 7}, {}}}, {}},
      {true, "0:[1,2],1:[0]", {{0, {1, 2}, {}}, {1, {0}, {}}}, {}},
      {true, " 0: [1,2] ", {{0, {2}, {}}}, {"Invalid citation result index"}},
      {true, "0:[1,2],1:[0", {{0, {1, 2}, {}}}, {}},
      {true, "0:1:2]", {}, {"Invalid citation, not 2 elements after split on ':': len=3"}},
      {true, "x:[1]", {}, {"Invalid citation tool index"}},
      {true, "0:[1,1,18446744073709551616]", {{0, {1, 1}, {}}}, {"Invalid citation result index"}},
      {true, "0:[1]", {{0, {1}, {}}}, {}},
  };
  for (const SourcesCase& c : cases) {
    SCOPED_TRACE(c.closing_ids);
    testing::LogCapture capture;
    CitationParser parser = c.multi ? multi_source() : single_source();
    // The single-source opening tag carries id 9, which appears in no expected source, so the
    // sources are shown to come from the closing tag alone.
    const std::string text = (c.multi ? "<zq>abc</zq: " : "<zq: 9>abc</zq: ") + c.closing_ids + ">";
    const CitationStep step = parser.parse_citations(text, GroundedAnswer);
    ASSERT_TRUE(step.output);
    ASSERT_EQ(step.output->citations.size(), 1u);
    EXPECT_EQ(step.output->citations[0].sources, c.sources);
    // A valid case expects no messages, and every captured record must use the citations filter's
    // log target.
    EXPECT_EQ(capture.messages(), c.warnings);
    for (const auto& record : capture.records) {
      EXPECT_EQ(record.target, "varrow_tarvo::parsing::citations_filter");
    }
  }
}

// The same tag parsed in Reasoning mode marks its citation is_thinking; with nothing before it,
// "abc" spans 0 to 3.
TEST(Citations, MultiSourceInReasoningIsThinking) {
  CitationParser parser = multi_source();
  const CitationStep step = parser.parse_citations("<zq>abc</zq: 0:[1,2],1:[0]>", Reasoning);
  ASSERT_TRUE(step.output);
  EXPECT_EQ(step.output->text, "abc");
  ASSERT_EQ(step.output->citations.size(), 1u);
  EXPECT_TRUE(step.output->citations[0].is_thinking);
  EXPECT_EQ(step.output->citations[0].start_index, 0u);
  EXPECT_EQ(step.output->citations[0].end_index, 3u);
}

// Positions count characters of the output text only, never the tags. "a" takes index 0, "é" spans
// 1 to 2 although it is two bytes, " and " moves the count to 7, and "bc" spans 7 to 9. The output
// "aé and bc." is 10 characters and 11 bytes.
TEST(Citations, TwoCitationsCountTextBetweenThemNotTags) {
  CitationParser parser = multi_source();
  const CitationStep step =
      parser.parse_citations("a<zq>é</zq: 0:[0]> and <zq>bc</zq: 1:[2]>.", GroundedAnswer);
  ASSERT_TRUE(step.output);
  EXPECT_EQ(step.output->text, "aé and bc.");
  ASSERT_EQ(step.output->citations.size(), 2u);
  EXPECT_EQ(step.output->citations[0].start_index, 1u);
  EXPECT_EQ(step.output->citations[0].end_index, 2u);
  EXPECT_EQ(step.output->citations[1].start_index, 7u);
  EXPECT_EQ(step.output->citations[1].end_index, 9u);
  EXPECT_EQ(parser.segment_chars(), 10u);
  EXPECT_EQ(parser.segment_bytes(), 11u);
}

// Tool 0 has lookup entry {"a","b"}: result 1 maps to "b", and result 5, beyond the list, maps to
// an empty id. Tool 3 has no entry and gets no ids at all.
TEST(Citations, DocumentIdsFromTheLookup) {
  CitationParser parser = multi_source(false, {{"a", "b"}});
  const CitationStep step = parser.parse_citations("<zq>x</zq: 0:[1,5],3:[0]>", GroundedAnswer);
  ASSERT_TRUE(step.output);
  const std::vector<Source> expected = {{0, {1, 5}, {"b", ""}}, {3, {0}, {}}};
  EXPECT_EQ(step.output->citations[0].sources, expected);
}

// One input and whether the parser emits it; when it does, the whole text is consumed, otherwise
// nothing is.
struct HoldCase {
  bool multi;
  std::string text;
  bool emitted;
};

// A text ending in a prefix of an opening tag is held in full, "Hello " included, since the tag
// may still complete. Such prefixes are "<", "<z" and "<zq", or in single-source markup "<zq:" and
// "<zq: 1". "<b" and "< b" can no longer become a tag, so they go out at once.
TEST(Citations, UnfinishedOpeningTagHoldsEverything) {
  const HoldCase cases[] = {
      {true, "Hello <", false}, {true, "Hello <z", false},      {true, "Hello <zq", false},
      {true, "Hello <b", true}, {false, "Hello <zq: 1", false}, {false, "Hello <zq:", false},
      {false, "a < b", true},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.text);
    CitationParser parser = c.multi ? multi_source() : single_source();
    const CitationStep step = parser.parse_citations(c.text, GroundedAnswer);
    EXPECT_EQ(step.output.has_value(), c.emitted);
    EXPECT_EQ(step.consumed, c.emitted ? c.text.size() : 0u);
  }
}

// A closing tag that comes before any opening tag produces no output and consumes nothing; the
// parser logs one warning quoting the text.
TEST(Citations, ClosingTagBeforeOpeningTagWaitsWithAWarning) {
  testing::LogCapture capture;
  CitationParser parser = single_source();
  const CitationStep step = parser.parse_citations("</zq: 1>x<zq: 2>", GroundedAnswer);
  EXPECT_FALSE(step.output);
  EXPECT_EQ(step.consumed, 0u);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Invalid citation: text=</zq: 1>x<zq: 2>, "
                                                         "start_first_id=9, start_last_id=0"});
}

// Entries are split on commas: "+2" parses, while " 3" with its leading space, the empty entry and
// "x" are dropped. An empty string yields an empty list.
TEST(Citations, ConvertStringToIntList) {
  EXPECT_EQ(convert_string_to_int_list("1,+2, 3,,x,4"), (std::vector<std::uint64_t>{1, 2, 4}));
  EXPECT_TRUE(convert_string_to_int_list("").empty());
}

// Streams writes through a vtx4 answer and returns the aggregated result of each.
std::vector<FilterAggregatedResult> stream(FilterOptions options,
                                           const std::vector<std::string>& writes) {
  // One aggregated result per write plus the flush result last, so a call with n writes returns n
  // + 1 results.
  FilterImpl filter(std::move(options));
  std::vector<FilterAggregatedResult> results;
  for (const std::string& write : writes)
    results.push_back(aggregate(filter.write_text(write)));
  results.push_back(filter.flush_partials());
  return results;
}

// vtx4 options that begin in the answer, so the first write is already answer text.
const FilterOptions kAnswer = FilterOptions().vtx4().start_in_answer();

// An open citation streams its cited text as it arrives. The write holding the closing tag adds no
// text but reports the citation, spanning 2 to 6 over "abcd" after the two characters of "x ".
TEST(CitationStream, OpenCitationStreamsThenReportsOnClose) {
  const auto results = stream(kAnswer, {"x <zq>ab", "cd", "</zq: 0:[1]>", " y"});
  EXPECT_EQ(results[0].content, "x ab");
  EXPECT_EQ(results[1].content, "cd");
  EXPECT_EQ(results[2].content, std::nullopt);
  const FilterCitation expected{2, 6, "abcd", {{0, {1}, {}}}, false};
  EXPECT_EQ(results[2].citations, std::vector<FilterCitation>{expected});
  EXPECT_EQ(results[3].content, " y");
  EXPECT_EQ(results[4].content, std::nullopt);
}

// With streaming of non-grounded answers on, the cited text is held until its closing tag. Then
// "abcd" goes out in one piece with its citation, which ends at 4.
TEST(CitationStream, StreamNonGroundedAnswerHoldsUntilClose) {
  const auto results =
      stream(kAnswer.with_stream_non_grounded_answer(), {"<zq>ab", "cd", "</zq: 0:[1]>"});
  EXPECT_EQ(results[0].content, std::nullopt);
  EXPECT_EQ(results[1].content, std::nullopt);
  EXPECT_EQ(results[2].content, "abcd");
  ASSERT_EQ(results[2].citations.size(), 1u);
  EXPECT_EQ(results[2].citations[0].end_index, 4u);
}

// For each markup, with holding off and on, the text is cut into two writes at every byte offset
// from 0 to its length. Joined, every run must give "A cited B" and one citation spanning 2 to 7.
TEST(CitationStream, BothMarkupsSplitAtEveryByte) {
  struct Markup {
    FilterOptions options;
    std::string text;
    std::vector<Source> sources;
  };
  // Without vtx4, these answer options are paired with the single-source markup below.
  const FilterOptions single = FilterOptions().start_in_answer();
  const Markup markups[] = {
      {kAnswer, "A <zq>cited</zq: 0:[1,2]> B", {{0, {1, 2}, {}}}},
      {single, "A <zq: 1,2>cited</zq: 1,2> B", {{0, {1, 2}, {}}}},
  };
  for (const Markup& markup : markups) {
    for (const bool non_grounded : {false, true}) {
      for (std::size_t cut = 0; cut <= markup.text.size(); ++cut) {
        SCOPED_TRACE(markup.text + " cut " + std::to_string(cut));
        FilterOptions options = markup.options;
        if (non_grounded)
          options = options.with_stream_non_grounded_answer();
        const auto results = stream(options, {markup.text.substr(0, cut), markup.text.substr(cut)});
        std::string content;
        std::vector<FilterCitation> citations;
        // Results from both writes and the flush are joined, so only the totals are compared, not
        // where each piece came out.
        for (const auto& r : results) {
          content += r.content.value_or("");
          citations.insert(citations.end(), r.citations.begin(), r.citations.end());
        }
        EXPECT_EQ(content, "A cited B");
        const FilterCitation expected{2, 7, "cited", markup.sources, false};
        EXPECT_EQ(citations, std::vector<FilterCitation>{expected});
      }
    }
  }
}

TEST(CitationStream, FlushEmitsOnlyWhatFollowsTheStreamedBytes) {
  // The held partial key arrives after the streamed bytes and goes out at the end.
  auto results = stream(kAnswer, {"<zq>ab", "cd<|END"});
  // "cd" is held with "<|END", which could still grow into a key. The flush then releases
  // "cd<|END" only, never the "ab" already streamed.
  EXPECT_EQ(results[1].content, std::nullopt);
  EXPECT_EQ(results[2].content, "cd<|END");
  // An unfinished closing tag is held, not streamed: the end releases it raw.
  results = stream(kAnswer, {"<zq>ab", "cd</zq: 0:["});
  // The partial closing tag is held while the cited "cd" streams, then flushed raw.
  EXPECT_EQ(results[1].content, "cd");
  EXPECT_EQ(results[2].content, "</zq: 0:[");
}

// Markup still unfinished where the text of its mode ends (at a key or at the end of the
// stream) can no longer become a tag: it goes out raw, however the writes were cut.
struct UnfinishedCase {
  // Label for SCOPED_TRACE, options, the writes in order, and the content and reasoning expected
  // when every result, the flush included, is joined.
  const char* name;
  FilterOptions options;
  std::vector<std::string> writes;
  std::string content;
  std::string reasoning;
};

TEST(CitationStream, UnfinishedMarkupGoesOutRawWhereItsTextEnds) {
  // Plain vtx4 starts in reasoning, so the first two cases put their text there.
  const FilterOptions reasoning = FilterOptions().vtx4();
  const UnfinishedCase cases[] = {
      {"partial opening tag before a key", reasoning, {"a<<|END_TEXT|>"}, "", "a<"},
      {"partial opening tag alone before a key", reasoning, {"a", "<<|END_TEXT|>"}, "", "a<"},
      {"partial opening tag in an answer",
       kAnswer,
       {"Hello <zq", "<|END_TEXT|>tail"},
       "Hello <zq",
       ""},
      {"held rest after a citation, before a key",
       kAnswer,
       {"<zq>c</zq: 0:[1]> d <", "<|END_TEXT|>"},
       "c d <",
       ""},
      {"held rest after a citation, at the end", kAnswer, {"<zq>c</zq: 0:[1]> d <"}, "c d <", ""},
      {"text that only began a closing tag", kAnswer, {"<zq></", ">"}, "</>", ""},
      {"unfinished closing tag before a key",
       kAnswer,
       {"<zq>b</", "zq: 0:", "<|END_TEXT|>"},
       "b</zq: 0:",
       ""},
  };
  for (const UnfinishedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole;
    for (const std::string& write : c.writes)
      whole += write;
    // Each case runs twice, once with its writes as given and once as a single write of the joined
    // text, and both runs must meet the same expectation.
    for (const std::vector<std::string>& writes : {c.writes, std::vector<std::string>{whole}}) {
      std::string content;
      std::string reasoning_text;
      for (const FilterAggregatedResult& result : stream(c.options, writes)) {
        content += result.content.value_or("");
        reasoning_text += result.reasoning.value_or("");
      }
      EXPECT_EQ(content, c.content) << writes.size() << " writes";
      EXPECT_EQ(reasoning_text, c.reasoning) << writes.size() << " writes";
    }
  }
}

// With an inclusive stop, the second write releases "cd STOP" only: the "ab" already streamed from
// the open citation is not sent again, and "tail" is dropped.
TEST(CitationStream, StopAfterOpenCitationSkipsStreamedBytes) {
  const auto results = stream(kAnswer.with_inclusive_stops({"STOP"}), {"<zq>ab", "cd STOP tail"});
  EXPECT_EQ(results[0].content, "ab");
  EXPECT_EQ(results[1].content, "cd STOP");
}

TEST(CitationStream, StopInALaterModeIgnoresTheOldSegmentsOpenCitation) {
  // The citation's streamed bytes belong to the answer's pending text, not to the text after
  // the end token; counted there they would cut a two-byte character in two.
  const FilterOptions options = FilterOptions().vtx4().with_exclusive_stops({"STOP"});
  // Four two-byte characters, eight bytes; the 3 bytes of "abc" streamed in the answer would split
  // them if counted in this later text.
  const std::string text = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  const auto results =
      stream(options, {"<|START_RESPONSE|>", "<zq>abc", "<|END_RESPONSE|>", text + " STOP"});
  // results[1] belongs to the second write; results[3] belongs to the write after the end token.
  EXPECT_EQ(results[1].content, "abc");
  EXPECT_EQ(results[3].content, text);
}

TEST(CitationStream, HeldCitationIsReleasedWhenItsSegmentEnds) {
  // With the citation held back, the end of its segment releases it as an open citation
  // streams: the text before the tag and the cited text, without tags, however it was cut.
  const FilterOptions options = FilterOptions().vtx3().with_stream_non_grounded_answer();
  // An unfinished closing tag is not a tag: it goes out raw, as with the flag off.
  const std::pair<std::vector<std::string>, std::string> cuts[] = {
      {{"a ", "<zq>b", "<|END_RESPONSE|>"}, "a b"},
      {{"a <zq>b<|END_RESPONSE|>"}, "a b"},
      {{"a ", "<zq>b</zq: 0:", "<|END_RESPONSE|>"}, "a b</zq: 0:"},
      {{"a ", "<zq>b"}, "a b"},
  };
  for (const auto& [writes, expected] : cuts) {
    SCOPED_TRACE(writes.size());
    std::string content;
    for (const FilterAggregatedResult& result : stream(options, writes))
      content += result.content.value_or("");
    EXPECT_EQ(content, expected);
  }
}

// With stream_tool_actions off, a vtx4 stream reports neither the reasoning text nor its citation.
// With plain vtx4 options, the same write reports reasoning "r" and one thinking citation.
TEST(CitationStream, ReasoningCitationsNeedStreamToolActions) {
  FilterOptions options = FilterOptions().vtx4();
  options.stream_tool_actions = false;
  auto results = stream(options, {"<zq>r</zq: 0:[0]>"});
  EXPECT_EQ(results[0].reasoning, std::nullopt);
  EXPECT_TRUE(results[0].citations.empty());
  results = stream(FilterOptions().vtx4(), {"<zq>r</zq: 0:[0]>"});
  EXPECT_EQ(results[0].reasoning, "r");
  ASSERT_EQ(results[0].citations.size(), 1u);
  EXPECT_TRUE(results[0].citations[0].is_thinking);
}

// The reasoning citation starts at 3, after "ab ", and the answer citation at 1, after "d": the
// count starts again after the end-of-thinking key. The answer citation is not thinking.
TEST(CitationStream, PositionsRestartInEachSegment) {
  const auto results = stream(FilterOptions().vtx4(),
                              {"ab <zq>c</zq: 0:[0]><|END_THINKING|>", "d<zq>e</zq: 0:[1]>"});
  ASSERT_EQ(results[0].citations.size(), 1u);
  EXPECT_EQ(results[0].citations[0].start_index, 3u);
  ASSERT_EQ(results[1].citations.size(), 1u);
  EXPECT_EQ(results[1].citations[0].start_index, 1u);
  EXPECT_FALSE(results[1].citations[0].is_thinking);
}

}  // namespace
}  // namespace vt::parsing
