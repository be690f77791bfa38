// A write resumes the key search where the previous one stopped; nothing that may still grow
// into a key is passed over, however the text is cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parsing/filter.h"

namespace vt::parsing {
namespace {

// The content and citation spans of a text written `piece` bytes at a time, flush included.
struct Streamed {
  std::string content;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
};

Streamed stream_in_pieces(const FilterOptions& options, const std::string& text,
                          std::size_t piece) {
  FilterImpl filter(options);
  Streamed out;
  const auto take = [&](const FilterAggregatedResult& result) {
    out.content += result.content.value_or("");
    for (const FilterCitation& citation : result.citations)
      out.spans.emplace_back(citation.start_index, citation.end_index);
  };
  for (std::size_t at = 0; at < text.size(); at += piece)
    take(aggregate(filter.write_text(text.substr(at, piece))));
  take(filter.flush_partials());
  return out;
}

TEST(FilterResume, StopCutInsideItsFirstCharacterStillStops) {
  const FilterOptions options = FilterOptions().with_exclusive_stops({"\xC3\xA9!"});
  for (const std::size_t piece : {1u, 2u, 3u, 4u}) {
    EXPECT_EQ(stream_in_pieces(options, "ab\xC3\xA9!cd", piece).content, "ab") << piece;
  }
}

TEST(FilterResume, HeldCitationsComeOutWholeAtEveryCut) {
  std::string text = "<|START_RESPONSE|>";
  for (int i = 0; i < 40; ++i)
    text += "Tides <zq>follow the moon</zq: 0:[1]> twice. ";
  text += "<|END_RESPONSE|>ignored";
  const std::string sentence = "Tides follow the moon twice. ";
  for (const bool hold : {false, true}) {
    FilterOptions options = FilterOptions().vtx4();
    if (hold)
      options = options.with_stream_non_grounded_answer();
    for (const std::size_t piece : {1u, 3u, 7u, 64u}) {
      SCOPED_TRACE(testing::Message() << "hold " << hold << " piece " << piece);
      const Streamed streamed = stream_in_pieces(options, text, piece);
      std::string expected;
      for (int i = 0; i < 40; ++i)
        expected += sentence;
      // The answer is right-trimmed.
      expected.pop_back();
      EXPECT_EQ(streamed.content, expected);
      ASSERT_EQ(streamed.spans.size(), 40u);
      EXPECT_EQ(streamed.spans[39].first, 39 * sentence.size() + 6);
      EXPECT_EQ(streamed.spans[39].second, 39 * sentence.size() + 21);
    }
  }
}

}  // namespace
}  // namespace vt::parsing
