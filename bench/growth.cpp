// How the cost of the stream shapes that hold text back grows with their length: each shape runs
// at N and 4N units and reports both times and their ratio. Linear work gives a ratio near 4;
// anything that rescans held text, or searches the rest of a whole text at every step, gives 16.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "growth_report.h"
#include "parsing/filter.h"

namespace {

using vt::parsing::FilterAggregatedResult;
using vt::parsing::FilterImpl;
using vt::parsing::FilterOptions;

// How a generation reaches the filter.
enum class Feed {
  Writes,     // write_decoded (a write merged into its own result) per token, then the flush
  Tokens,     // process_full: the whole generation aggregated at once
  WholeText,  // process_full_text of one text
};

// Tokens and how to feed them. For WholeText only the first token is read, by run_once.
struct Generation {
  std::vector<std::string> tokens;
  Feed feed = Feed::Writes;
};

// n is the smaller length. make builds a generation of a given length, and run_growth calls it
// with n and 4n.
struct Shape {
  const char* name;
  FilterOptions options;
  std::size_t n;
  std::function<Generation(std::size_t)> make;
};

// The head tokens come first, then n copies of unit: a head of 2 with n = 3 gives 5 tokens. The
// feed stays Writes.
Generation tokens(std::vector<std::string> head, std::size_t n, const std::string& unit) {
  Generation g;
  g.tokens = std::move(head);
  g.tokens.insert(g.tokens.end(), n, unit);
  return g;
}

// One token, fed by process_full_text.
Generation whole(std::string text) {
  return {{std::move(text)}, Feed::WholeText};
}

// Reserves n × unit.size() bytes first, so the building itself does not regrow the string.
std::string repeat(std::size_t n, const std::string& unit) {
  std::string out;
  out.reserve(n * unit.size());
  for (std::size_t i = 0; i < n; ++i)
    out += unit;
  return out;
}

// Cuts a text into tokens of `size` bytes.
Generation cut(const std::string& text, std::size_t size) {
  // Fed by process_full. The last token is shorter when the size does not divide the text: 100
  // bytes cut at 40 give 40, 40 and 20.
  Generation g;
  g.feed = Feed::Tokens;
  for (std::size_t at = 0; at < text.size(); at += size)
    g.tokens.push_back(text.substr(at, size));
  return g;
}

// Gives before + i + after for i from 0 to n − 1; n = 2 gives "before0after" then "before1after".
std::string numbered(std::size_t n, const std::string& before, const std::string& after) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i)
    out += before + std::to_string(i) + after;
  return out;
}

const std::string kNestedCall = "<zarn:tool_calls><zarn:tool_call id=\"c0\" name=\"t\">";
// The same call opening as the nested shapes; only the options differ, flat against vtx5.
const std::string kFlatCall = kNestedCall;
const std::string kCallsEnd = "</zarn:tool_call></zarn:tool_calls>";
const std::string kJsonCall = "<|START_ACTION|>[{\"tool_call_id\": \"0\", \"tool_name\": \"t\", ";

std::vector<Shape> shapes() {
  const FilterOptions vtx3 = FilterOptions().vtx3();
  const FilterOptions vtx4 = FilterOptions().vtx4();
  const FilterOptions vtx5 = FilterOptions().vtx5();
  // vtx5 with nested zarn XML turned off, used by the flat_ shapes.
  const FilterOptions flat = vtx5.with_zarn_nested_xml(false);
  const FilterOptions rag = FilterOptions().handle_rag();
  // Tool calls parsed but not reported: a value is held until it ends.
  FilterOptions unstreamed = vtx3.with_stream_processed_params();
  unstreamed.stream_tool_actions = false;
  FilterOptions rag_multi = rag;
  rag_multi.multi_source_citations = true;
  // Token shapes use kTokens units and whole-text shapes kTags tags; the large run uses four times
  // either, e.g. 400000 tokens or 16000 tags.
  constexpr std::size_t kTokens = 100000;
  constexpr std::size_t kTags = 4000;
  return {
      // Trailing white space held by the right trim.
      {"answer_newlines", vtx4, kTokens,
       [](std::size_t n) { return tokens({"<|START_RESPONSE|>", "An answer."}, n, "\n"); }},
      {"answer_spaces", vtx4, kTokens,
       [](std::size_t n) { return tokens({"<|START_RESPONSE|>", "An answer."}, n, " "); }},
      {"reasoning_spaces", vtx4, kTokens,
       [](std::size_t n) { return tokens({"Thinking."}, n, " "); }},
      {"search_query_spaces", FilterOptions().handle_search_query(), kTokens,
       [](std::size_t n) { return tokens({"Search:", " tides"}, n, " "); }},
      {"open_citation_spaces", vtx4, kTokens,
       [](std::size_t n) { return tokens({"<|START_RESPONSE|>", "<zq>cited"}, n, " "); }},
      // Held citation markup.
      {"rag_angle_brackets", rag, kTokens,
       [](std::size_t n) { return tokens({"Grounded answer: "}, n, "<"); }},
      {"rag_multi_source_angle_brackets", rag_multi, kTokens,
       [](std::size_t n) { return tokens({"Grounded answer: "}, n, "<"); }},
      {"rag_opening_without_end", rag, kTokens,
       [](std::size_t n) { return tokens({"Grounded answer: ", "<zq: 1"}, n, ",1"); }},
      {"held_citation_words", vtx3.with_stream_non_grounded_answer(), kTokens,
       [](std::size_t n) { return tokens({"<zq>"}, n, " word"); }},
      {"answer_citations_whole", vtx4, kTags,
       [](std::size_t n) {
         // n units of text, citation and space between the start and end markers; the large run
         // holds 16000 citations.
         return whole("<|START_RESPONSE|>" + repeat(n, "x <zq>c</zq: 0:[1]> ") +
                      "<|END_RESPONSE|>");
       }},
      // JSON action blocks.
      {"action_string_spaces", vtx3.with_stream_processed_params(), kTokens,
       [](std::size_t n) { return tokens({kJsonCall, "\"parameters\": {\"q\": \"abc"}, n, " "); }},
      {"action_raw_string_spaces", vtx3, kTokens,
       [](std::size_t n) { return tokens({kJsonCall, "\"parameters\": {\"q\": \"abc"}, n, " "); }},
      {"action_number_spaces", vtx3.with_stream_processed_params(), kTokens,
       [](std::size_t n) { return tokens({kJsonCall, "\"parameters\": {\"n\": 12"}, n, " "); }},
      {"action_unstreamed_string_spaces", unstreamed, kTokens,
       [](std::size_t n) { return tokens({kJsonCall, "\"parameters\": {\"q\": \"abc"}, n, " "); }},
      {"action_unstreamed_value_after_spaces", unstreamed, kTokens,
       [](std::size_t n) {
         // n spaces after the key, then a string's opening and n more x tokens, so the held white
         // space and the value both grow.
         Generation g = tokens({kJsonCall, "\"parameters\": {\"q\":"}, n, " ");
         g.tokens.push_back("\"abc");
         g.tokens.insert(g.tokens.end(), n, "x");
         return g;
       }},
      {"action_spaces_before_key", vtx3, kTokens,
       [](std::size_t n) { return tokens({"<|START_ACTION|>["}, n, " "); }},
      {"action_many_calls_tokens", vtx3, kTags * 4,
       [](std::size_t n) {
         // n comes from kTags * 4, so the small run has 16000 calls and the large 64000. They are
         // cut into 40-byte tokens with no regard for call boundaries.
         return cut("<|START_ACTION|>[" +
                        numbered(n, "{\"tool_call_id\": \"",
                                 "\", \"tool_name\": \"t\", \"parameters\": {\"a\": 1}},") +
                        "]<|END_ACTION|>",
                    40);
       }},
      {"action_many_calls_whole", vtx3, kTags,
       [](std::size_t n) {
         // The same calls as the shape above, with n at kTags, fed as one text.
         return whole("<|START_ACTION|>[" +
                      numbered(n, "{\"tool_call_id\": \"",
                               "\", \"tool_name\": \"t\", \"parameters\": {\"a\": 1}},") +
                      "]<|END_ACTION|>");
       }},
      // Nested zarn markup.
      {"nested_open_tag_unclosed", vtx5, kTokens,
       [](std::size_t n) {
         // The id attribute's quote is opened and never closed, and the n x tokens keep extending
         // its value.
         return tokens({"<zarn:tool_calls>", "<zarn:tool_call id=\""}, n, "x");
       }},
      {"nested_call_spaces", vtx5, kTokens,
       [](std::size_t n) { return tokens({kNestedCall}, n, " "); }},
      {"nested_leaf_close_spaces", vtx5, kTokens,
       [](std::size_t n) {
         // A close tag is begun with "</" and followed by n spaces.
         return tokens({kNestedCall, "<zarn:value name=\"q\">abc", "</"}, n, " ");
       }},
      {"nested_tag_spaces", vtx5, kTokens,
       [](std::size_t n) { return tokens({kNestedCall, "<"}, n, " "); }},
      {"nested_leaf_words", vtx5, kTokens,
       [](std::size_t n) { return tokens({kNestedCall, "<zarn:value name=\"q\">"}, n, " word"); }},
      {"nested_params_whole", vtx5, kTags,
       [](std::size_t n) {
         return whole(kNestedCall + numbered(n, "<zarn:value name=\"p", "\">v</zarn:value>") +
                      kCallsEnd);
       }},
      {"nested_dicts_whole", vtx5, kTags,
       [](std::size_t n) {
         // n dict values nested inside each other, one leaf, then n closes, so the depth grows
         // with n.
         return whole(kNestedCall + repeat(n, "<zarn:value name=\"d\" type=\"dict\">") +
                      "<zarn:value name=\"x\">1</zarn:value>" + repeat(n, "</zarn:value>") +
                      kCallsEnd);
       }},
      {"nested_calls_whole", vtx5, kTags,
       [](std::size_t n) {
         // n empty calls, each with its own numbered id.
         return whole("<zarn:tool_calls>" +
                      numbered(n, "<zarn:tool_call id=\"", "\" name=\"t\"></zarn:tool_call>") +
                      "</zarn:tool_calls>");
       }},
      // Flat zarn markup.
      {"flat_open_tag_unclosed", flat, kTokens,
       [](std::size_t n) {
         // The nested shape's unclosed id attribute, run with flat options.
         return tokens({"<zarn:tool_calls>", "<zarn:tool_call id=\""}, n, "x");
       }},
      {"flat_call_spaces", flat, kTokens,
       [](std::size_t n) { return tokens({kFlatCall}, n, " "); }},
      {"flat_params_whole", flat, kTags,
       [](std::size_t n) {
         return whole(kFlatCall +
                      numbered(n, "<zarn:tool_param name=\"p", "\">v</zarn:tool_param>") +
                      kCallsEnd);
       }},
      {"flat_calls_whole", flat, kTags,
       [](std::size_t n) {
         return whole("<zarn:tool_calls>" +
                      numbered(n, "<zarn:tool_call id=\"", "\" name=\"t\"></zarn:tool_call>") +
                      "</zarn:tool_calls>");
       }},
  };
}

// Seconds to run the generation through a fresh filter.
double run_once(const FilterOptions& options, const Generation& generation) {
  // Timing starts before construction, so the filter's construction and the whole feed are both
  // measured.
  const auto start = std::chrono::steady_clock::now();
  FilterImpl filter(options);
  switch (generation.feed) {
    case Feed::Writes:
      for (const std::string& token : generation.tokens) {
        FilterAggregatedResult result;
        // Called without a Utf8Text argument, unlike the per-token benches that pass
        // Utf8Text::Valid.
        filter.write_aggregated(token, result);
        benchmark::DoNotOptimize(result);
      }
      benchmark::DoNotOptimize(filter.flush_partials());
      break;
    case Feed::Tokens:
      benchmark::DoNotOptimize(filter.process_full(generation.tokens));
      break;
    case Feed::WholeText:
      // A WholeText generation holds a single text, its first token.
      benchmark::DoNotOptimize(filter.process_full_text(generation.tokens.front()));
      break;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run_growth(benchmark::State& state, const Shape& shape) {
  const Generation small = shape.make(shape.n);
  const Generation large = shape.make(4 * shape.n);
  // Starts at a billion seconds, so the first run's time always replaces it.
  double best_small = 1e9;
  double best_large = 1e9;
  for (auto _ : state) {
    // Small and large alternate within each iteration, so both meet the same machine load. Keeping
    // the minimum leaves a slow run out of the ratio.
    best_small = std::min(best_small, run_once(shape.options, small));
    best_large = std::min(best_large, run_once(shape.options, large));
  }
  // Reports n with the best time of each size.
  vt::bench::report_growth(state, shape.n, best_small, best_large);
}

// The call runs during static initialization, before main, building every shape through shapes()
// at that point. The bool only holds its result.
const bool registered = vt::bench::register_growth("growth", shapes(), run_growth);

}  // namespace
