// Whole-generation operations, search queries and UTF-8 guarding of the streaming filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsing/filter.h"
#include "parsing/utf8_prelude.h"
#include "support/log_capture.h"

namespace vt::parsing {
namespace {

// Collects the search-query deltas of each write in order, then adds those from flush_partials, so
// anything the filter still holds when the writes end is counted too.
std::vector<SearchQueryDelta> queries_of(FilterImpl& filter,
                                         const std::vector<std::string>& writes) {
  std::vector<SearchQueryDelta> out;
  for (const std::string& write : writes) {
    for (SearchQueryDelta& q : aggregate(filter.write_text(write)).search_queries) {
      out.push_back(std::move(q));
    }
  }
  // The flush must follow the last write; it releases what the filter held back at the end of the
  // stream.
  for (SearchQueryDelta& q : filter.flush_partials().search_queries)
    out.push_back(std::move(q));
  return out;
}

// All three streams hold the same three queries but cut and space them differently. A run of
// separators such as "||||||", "\n\n" or "|||" followed by "\n" moves to the next index only once,
// and spaces around a query are dropped. So each stream yields indices 0, 1 and 2.
TEST(FilterSearchQuery, SeparatorsAdvanceTheIndexOncePerQuery) {
  const std::vector<SearchQueryDelta> expected = {{0, "a"}, {1, "b"}, {2, "c"}};
  const FilterOptions options = FilterOptions().handle_search_query();
  const std::vector<std::vector<std::string>> streams = {
      {"Search:", " a", "|||", "b", "\n", "c"},
      {"Search: a|||b\nc"},
      {"Search: a||||||\n\nb |||\nc\n"},
  };
  for (const auto& writes : streams) {
    FilterImpl filter(options);
    EXPECT_EQ(queries_of(filter, writes), expected) << writes[0];
  }
  FilterImpl whole(options);
  // Text before "Search:" is dropped because this preset starts in Ignore mode. The whole-text
  // call must give the same queries as the streamed writes.
  EXPECT_EQ(whole.process_full_text("ignored Search: a|||b\nc").search_queries, expected);
}

// Cuts a text after every key, as process_full_text does.
std::vector<std::string> cut_after_keys(const std::string& text,
                                        const std::vector<std::string>& keys) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  // Searches from the current position for the earliest key, and on a tie the longer key wins.
  // Each piece ends just after its key, and any text after the last key becomes a final piece. For
  // example, "x<|END_THINKING|>y" gives "x<|END_THINKING|>" and "y".
  while (from < text.size()) {
    std::size_t best = std::string::npos;
    std::size_t best_length = 0;
    for (const std::string& key : keys) {
      const std::size_t at = text.find(key, from);
      if (at != std::string::npos && (at < best || (at == best && key.size() > best_length))) {
        best = at;
        best_length = key.size();
      }
    }
    if (best == std::string::npos) {
      pieces.push_back(text.substr(from));
      break;
    }
    // The piece runs from the current position through the end of the matched key, so the next
    // search starts right after that key.
    pieces.push_back(text.substr(from, best + best_length - from));
    from = best + best_length;
  }
  return pieces;
}

// The whole-text call and streaming the pieces cut after each key must give equal aggregated
// results. The expected values show that citation markup is removed from reasoning and content,
// that trailing spaces are trimmed, and that "tail" after the end-of-response key is dropped.
TEST(FilterWhole, ProcessFullTextEqualsStreamingTheCutPieces) {
  const std::string generation =
      "<|START_THINKING|>I will look <zq>this</zq: 0:[1]> up.<|END_THINKING|>"
      "<|START_ACTION|>[{\"tool_call_id\": \"0\"}]<|END_ACTION|>"
      "<|START_RESPONSE|>It is <zq>blue</zq: 0:[1,2],1:[0]>.  <|END_RESPONSE|>tail";
  const std::vector<std::string> keys = {"<|START_THINKING|>", "<|END_THINKING|>",
                                         "<|START_ACTION|>",   "<|END_ACTION|>",
                                         "<|START_RESPONSE|>", "<|END_RESPONSE|>"};
  const FilterOptions options = FilterOptions().vtx4();
  FilterImpl whole(options);
  const FilterAggregatedResult expected = whole.process_full_text(generation);
  EXPECT_EQ(expected.reasoning, "I will look this up.");
  EXPECT_EQ(expected.content, "It is blue.");
  ASSERT_EQ(expected.citations.size(), 2u);
  // The start index 6 is the length of "It is ", so citation positions count bytes of the filtered
  // content, not of the raw generation.
  EXPECT_EQ(expected.citations[1].start_index, 6u);

  const std::vector<std::string> pieces = cut_after_keys(generation, keys);
  FilterImpl streamed(options);
  EXPECT_EQ(streamed.process_full(pieces), expected);
}

// Once the exclusive stop "END" is seen, the stop and what follows it are dropped. After that,
// each later write, flush or whole-text call returns an empty result.
TEST(FilterWhole, FinishedFilterProducesNothing) {
  FilterImpl filter(FilterOptions().with_exclusive_stops({"END"}));
  EXPECT_EQ(filter.process_full_text("a END b").content, "a ");
  EXPECT_TRUE(filter.write_text("more").empty());
  EXPECT_EQ(filter.flush_partials(), FilterAggregatedResult{});
  EXPECT_EQ(filter.process_full_text("again"), FilterAggregatedResult{});
}

// Each chunk is marked true only when it yields answer content. vtx4 starts in Reasoning, so
// "think" and the end-of-thinking key give false and "Answer" gives true. The partial key
// "<|START_" gives false, and "X", after which it is not a key, gives true. The empty chunk gives
// false.
TEST(FilterWhole, ClassifyContentChunks) {
  FilterImpl filter(FilterOptions().vtx4());
  const std::vector<std::string> chunks = {"think", "<|END_THINKING|>", "Answer", "<|START_", "X",
                                           ""};
  EXPECT_EQ(filter.classify_content_chunks(chunks),
            (std::vector<bool>{false, false, true, false, true, false}));
}

// The custom table starts in PlainText without trimming, so "a " keeps its space. Entering the
// Reasoning key turns right trimming on, so " r " becomes "r", and later content "b " loses its
// trailing space as well.
TEST(FilterWhole, ReasoningKeyTurnsRightTrimOn) {
  SpecialTokenTable tokens = {{"<think>", FilterMode::Reasoning},
                              {"</think>", FilterMode::PlainText}};
  FilterOptions options = FilterOptions().with_stream_tool_actions();
  options.special_tokens = tokens;
  FilterImpl filter(options);
  EXPECT_EQ(aggregate(filter.write_text("a ")).content, "a ");
  EXPECT_EQ(aggregate(filter.write_text("<think> r ")).reasoning, "r");
  EXPECT_EQ(aggregate(filter.write_text("</think>b ")).content, "b");
}

// For each cut inside the three-byte euro sign, the first write emits only "price " and holds the
// leading bytes. The second write completes the character and emits it with "5", and nothing is
// logged.
TEST(FilterUtf8, CharacterCutBetweenWritesIsHeld) {
  const std::string euro = "\xE2\x82\xAC";
  for (std::size_t cut = 1; cut < euro.size(); ++cut) {
    testing::LogCapture capture;
    FilterImpl filter;
    EXPECT_EQ(aggregate(filter.write_text("price " + euro.substr(0, cut))).content, "price ");
    EXPECT_EQ(aggregate(filter.write_text(euro.substr(cut) + "5")).content, euro + "5");
    EXPECT_TRUE(capture.records.empty());
  }
}

// A 0xFF byte cannot start a UTF-8 character, so it is replaced by U+FFFD. The warning lists the
// decimal byte values of the whole write, under the filter's log target.
TEST(FilterUtf8, InvalidBytesAreReplacedWithAWarning) {
  testing::LogCapture capture;
  FilterImpl filter;
  // The literal is split so that "abc" is not read as more hex digits of the \xFF escape.
  EXPECT_EQ(aggregate(filter.write_text("\xFF"
                                        "abc"))
                .content,
            "\xEF\xBF\xBD"
            "abc");
  EXPECT_EQ(capture.messages(),
            std::vector<std::string>{"emitting invalid utf8: [255, 97, 98, 99]"});
  EXPECT_EQ(capture.records[0].target, "varrow_tarvo::parsing::filter");
}

TEST(FilterUtf8, ConsumedBytesMapBackPastReplacements) {
  // Right trimming holds the trailing space; the held byte count must refer to the input bytes.
  FilterImpl filter(FilterOptions().with_right_trimmed());
  // 0xC0 and 0xC1 each become one replacement character while the space is held. The held count is
  // the space's one input byte, so the next write emits " b" and the flush has nothing left.
  EXPECT_EQ(aggregate(filter.write_text("a\xC0\xC1 ")).content, "a\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(aggregate(filter.write_text("b")).content, " b");
  EXPECT_EQ(filter.flush_partials(), FilterAggregatedResult{});
}

// A lone lead byte 0xC3 at the end is held while more bytes could complete it. flush_partials ends
// the stream, so it is emitted as one replacement character.
TEST(FilterUtf8, IncompleteCharacterAtTheEndIsReplacedOnFlush) {
  FilterImpl filter;
  EXPECT_EQ(aggregate(filter.write_text("ab\xC3")).content, "ab");
  EXPECT_EQ(filter.flush_partials().content, "\xEF\xBF\xBD");
}

struct CutCharacterCase {
  FilterOptions options;
  std::vector<std::string> writes;
  // Holds content and search-query text joined in write order.
  std::string text;  // content and search-query text
};

TEST(FilterUtf8, IncompleteCharacterBeforeAKeyIsReplaced) {
  // A key ends the mode's text as the end of the stream does: the bytes cannot complete.
  const std::string fffd = "\xEF\xBF\xBD";
  // In both cases 0xC3 is held after the first write. The key in the second write then closes the
  // mode and turns it into a replacement character. vtx3 starts in GroundedAnswer, so "ab" is
  // content.
  const CutCharacterCase cases[] = {
      {FilterOptions().vtx3(), {"ab\xC3", "<|END_RESPONSE|>"}, "ab" + fffd},
      {FilterOptions().handle_search_query(), {"Search: ab\xC3", "|||"}, "ab" + fffd},
  };
  for (const CutCharacterCase& c : cases) {
    SCOPED_TRACE(c.writes.back());
    FilterImpl filter(c.options);
    std::string text;
    for (const std::string& write : c.writes) {
      const FilterAggregatedResult result = aggregate(filter.write_text(write));
      text += result.content.value_or("");
      for (const SearchQueryDelta& query : result.search_queries)
        text += query.text;
    }
    EXPECT_EQ(text, c.text);
  }
}

struct PreludeCase {
  std::string raw;
  bool final;
  std::string text;
  // (byte count of text(), byte count of the original)
  std::vector<std::pair<std::size_t, std::size_t>> mapped;
};

// Utf8Prelude gives the text with bad bytes replaced, and original_length maps a byte count of
// that text back to input bytes. In the fourth case, counts 2 and 4 fall inside or at the end of
// the 0xFF replacement and map to 1 and 2. The cut E2 82 before "c" becomes one replacement
// covering input bytes 3 to 5. An incomplete tail is held unless final is set.
TEST(FilterUtf8, PreludeMapsHandledBytesOntoTheOriginal) {
  const std::string fffd = "\xEF\xBF\xBD";
  const PreludeCase cases[] = {
      {"abc", false, "abc", {{0, 0}, {3, 3}}},
      {"ab\xE2\x82", false, "ab", {{2, 2}}},
      {"ab\xE2\x82", true, "ab" + fffd, {{2, 2}, {5, 4}}},
      {"a\xFF"
       "b\xE2\x82"
       "c",
       false,
       "a" + fffd + "b" + fffd + "c",
       {{1, 1}, {2, 1}, {4, 2}, {5, 3}, {8, 5}, {9, 6}}},
      {"\xF0\x9F\x98x\xC3", false, fffd + "x", {{3, 3}, {4, 4}}},
  };
  for (const PreludeCase& c : cases) {
    SCOPED_TRACE(format_bytes(c.raw));
    const Utf8Prelude prelude(c.raw, 0, c.final);
    EXPECT_EQ(prelude.text(), c.text);
    for (const auto& [handled, original] : c.mapped) {
      EXPECT_EQ(prelude.original_length(handled), original) << handled;
    }
  }
}

}  // namespace
}  // namespace vt::parsing
