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
  // Every write's content and then the flush's, joined in order.
  std::string content;
  // Each citation's start and end index, in the order reported.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
};

// The text is cut every `piece` bytes, so a cut may fall inside a multibyte character; the last
// piece is shorter when piece does not divide the length.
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

// The stop "é!" begins with a two-byte character. Pieces of one byte split that character across
// writes, yet at every size the content stops at "ab".
TEST(FilterResume, StopCutInsideItsFirstCharacterStillStops) {
  const FilterOptions options = FilterOptions().with_exclusive_stops({"\xC3\xA9!"});
  for (const std::size_t piece : {1u, 2u, 3u, 4u}) {
    EXPECT_EQ(stream_in_pieces(options, "ab\xC3\xA9!cd", piece).content, "ab") << piece;
  }
}

// Forty cited sentences in an answer, with holding off and on; whatever the piece size, the joined
// content must be the forty sentences with forty spans.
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
      // Each sentence is 29 characters ("Tides " 6, "follow the moon" 15, " twice. " 8). The last
      // citation therefore spans 39 * 29 + 6 = 1137 to 39 * 29 + 21 = 1152, so positions count
      // across all forty sentences.
      EXPECT_EQ(streamed.spans[39].first, 39 * sentence.size() + 6);
      EXPECT_EQ(streamed.spans[39].second, 39 * sentence.size() + 21);
    }
  }
}

// Held text resumes its searches where the last write left them; the result of a whole
// generation must not depend on where it was cut.
struct ResumeCase {
  // Label, options, and the whole generation.
  const char* name;
  FilterOptions options;
  std::string text;
};

std::vector<ResumeCase> resume_cases() {
  // handle_rag with multi-source citations turned on, for the "<zq>" markup.
  FilterOptions rag_multi = FilterOptions().handle_rag();
  rag_multi.multi_source_citations = true;
  // Forty-space runs make pieces of every size fall inside white space that trimming or a tag
  // search may be holding.
  const std::string spaces(40, ' ');
  // Cases mix runs of '<', unfinished tags, white space around keys, and search-query separators.
  // They also include zarn tool calls with stray '<' and "</" inside values and tags broken by
  // spaces.
  std::vector<ResumeCase> cases = {
      {"single-source after a run of '<'", FilterOptions().handle_rag(),
       "Grounded answer: a <<<< <z <zq: 1,2,3>cited" + spaces + "</zq: 1,2> b <zq: 4" + spaces +
           ">x"},
      {"multi-source after a run of '<'", rag_multi,
       "Grounded answer: <<<<<<a <zq <zq>cited</zq: 0:[1]>" + spaces + "b <zq>c" + spaces},
      {"answer white space", FilterOptions().vtx4(),
       "think" + spaces + "<|START_RESPONSE|>a" + spaces + "\n\n b <zq>c" + spaces + "d" + spaces +
           "</zq: 0:[1]>" + spaces},
      {"search queries", FilterOptions().handle_search_query(),
       "Search: a" + spaces + "b|||c" + spaces + "\nd" + spaces},
      {"nested zarn", FilterOptions().vtx5(),
       "<zarn:tool_calls>" + spaces + "<zarn:tool_call id=\"c\" name=\"t\"" + spaces + ">" +
           spaces + "<zarn:value name=\"a\">x < y </b" + spaces + "</" + spaces + "zarn:value" +
           spaces + ">" + spaces + "<" + spaces + "zarn:value name=\"b\" type=\"dict\">" + spaces +
           "<zarn:value name=\"c\" type=\"json\">1</zarn:value></zarn:value>" + spaces +
           "</zarn:tool_call><zarn:tool_call id=\"d\"></zarn:tool_call></zarn:tool_calls>"},
      {"flat zarn", FilterOptions().vtx5().with_zarn_nested_xml(false),
       "<zarn:tool_calls>" + spaces + "<zarn:tool_call id=\"c\" name=\"t\"" + spaces + ">" +
           spaces + "<zarn:tool_param name=\"a\">x &amp; </zarn:tool" + spaces +
           "</zarn:tool_param>" + spaces + "<zarn:tool_param name=\"n\" string=\"false\">1" +
           "</zarn:tool_param></zarn:tool_call><zarn:tool_call id=\"d\"></zarn:tool_call>" +
           "</zarn:tool_calls>"},
  };
  // A vtx3 action block with spaces inside the JSON, run once with processed parameters and once
  // raw.
  const std::string action = "<|START_ACTION|>[" + spaces +
                             "{\"tool_call_id\": \"0\", \"tool_name\": \"t\", " + spaces +
                             "\"parameters\": {\"q\": \"a" + spaces + "b" + spaces +
                             "\", \"n\": 12" + spaces + "}}" + spaces + "]<|END_ACTION|>";
  cases.push_back(
      {"action block, processed", FilterOptions().vtx3().with_stream_processed_params(), action});
  cases.push_back({"action block, raw", FilterOptions().vtx3(), action});
  return cases;
}

// The result as text, search-query pieces joined per query (their cut follows the writes').
std::string describe(const FilterAggregatedResult& result) {
  // Absent content or reasoning is shown as "-", so an empty string and no output describe
  // differently.
  std::string out = "content [" + result.content.value_or("-") + "] reasoning [" +
                    result.reasoning.value_or("-") + "]";
  for (const FilterCitation& c : result.citations) {
    out += " citation " + std::to_string(c.start_index) + "-" + std::to_string(c.end_index) + " [" +
           c.text + "]";
  }
  for (const AccumulatedToolCall& call : result.tool_calls) {
    out += " call " + std::to_string(call.index) + " " + call.id + " " + call.name + " [" +
           call.arguments + "]";
    for (const FilterToolParameter& param : call.processed_params)
      out += " " + param.name + "=[" + param.value_delta + "]";
  }
  std::vector<std::string> queries;
  // Deltas are joined by query index, growing the list as needed, so a query delivered in
  // different pieces describes the same.
  for (const SearchQueryDelta& query : result.search_queries) {
    if (queries.size() <= query.index)
      queries.resize(query.index + 1);
    queries[query.index] += query.text;
  }
  for (const std::string& query : queries)
    out += " query [" + query + "]";
  return out;
}

// The whole text processed at once sets the reference. The same text cut into tokens of 1, 2, 3,
// 5, 8 and 13 bytes and processed with process_full must describe identically.
TEST(FilterResume, ResumedSearchesGiveTheWholeTextsResult) {
  for (const ResumeCase& c : resume_cases()) {
    const std::string whole = describe(FilterImpl(c.options).process_full_text(c.text));
    for (const std::size_t piece : {1u, 2u, 3u, 5u, 8u, 13u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
      std::vector<std::string> tokens;
      for (std::size_t at = 0; at < c.text.size(); at += piece)
        tokens.push_back(c.text.substr(at, piece));
      EXPECT_EQ(describe(FilterImpl(c.options).process_full(tokens)), whole);
    }
  }
}

}  // namespace
}  // namespace vt::parsing
