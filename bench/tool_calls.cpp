// Cost of tool-call parsing through the filter: per token for generations with three calls, and
// the growth with the length of one long string argument (MB/s should not fall as it grows).
// BM_HeldJsonValue/1024 should take at most five times BM_HeldJsonValue/256.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "parsing/filter.h"

namespace {

using vt::parsing::FilterAggregatedResult;
using vt::parsing::FilterImpl;
using vt::parsing::FilterOptions;
using vt::parsing::Utf8Text;

std::vector<std::string> tokens_of(const std::string& text, std::size_t size) {
  std::vector<std::string> tokens;
  for (std::size_t at = 0; at < text.size(); at += size)
    tokens.push_back(text.substr(at, size));
  return tokens;
}

std::string action_call(int index, const std::string& query) {
  return "{\"tool_call_id\": \"" + std::to_string(index) +
         "\", \"tool_name\": \"internet_search\", \"parameters\": {\"query\": \"" + query +
         "\", \"limit\": 10, \"filters\": {\"site\": [\"a.example\", \"b.example\"]}}}";
}

std::string zarn_call(int index, const std::string& query) {
  return "<zarn:tool_call id=\"" + std::to_string(index) +
         "\" name=\"internet_search\">\n<zarn:value name=\"query\" type=\"raw\">" + query +
         "</zarn:value>\n<zarn:value name=\"limit\" type=\"json\">10</zarn:value>\n"
         "<zarn:value name=\"filters\" type=\"dict\"><zarn:value name=\"site\" type=\"list\">"
         "<zarn:value type=\"raw\">a.example</zarn:value><zarn:value type=\"raw\">b.example"
         "</zarn:value></zarn:value></zarn:value>\n</zarn:tool_call>\n";
}

std::string flat_zarn_call(int index, const std::string& query) {
  return "<zarn:tool_call id=\"" + std::to_string(index) +
         "\" name=\"internet_search\">\n<zarn:tool_param name=\"query\" string=\"true\">" + query +
         "</zarn:tool_param>\n<zarn:tool_param name=\"limit\" string=\"false\">10"
         "</zarn:tool_param>\n</zarn:tool_call>\n";
}

const std::string kThinking =
    "<|START_THINKING|>The user asks about the weather; I will search for it.<|END_THINKING|>";

std::string format4_generation(int calls, const std::string& query) {
  std::string text = kThinking + "<|START_ACTION|>[\n";
  for (int i = 0; i < calls; ++i)
    text += (i ? ",\n    " : "    ") + action_call(i, query);
  return text + "\n]<|END_ACTION|>";
}

std::string format5_generation(int calls, const std::string& query, bool nested) {
  std::string text = kThinking + "<zarn:tool_calls>\n";
  for (int i = 0; i < calls; ++i)
    text += nested ? zarn_call(i, query) : flat_zarn_call(i, query);
  return text + "</zarn:tool_calls>";
}

FilterOptions options_for(bool zarn, bool nested, bool processed) {
  FilterOptions options =
      zarn ? FilterOptions{}.vtx5().with_zarn_nested_xml(nested) : FilterOptions{}.vtx4();
  return processed ? options.with_stream_processed_params() : options;
}

// Streams the tokens as a host does: each write merged into its own result, then the flush.
void stream(benchmark::State& state, const FilterOptions& options,
            const std::vector<std::string>& tokens, std::size_t bytes) {
  for (auto _ : state) {
    FilterImpl filter(options);
    for (const std::string& token : tokens) {
      FilterAggregatedResult result;
      filter.write_aggregated(token, result, Utf8Text::Valid);
      benchmark::DoNotOptimize(result);
    }
    benchmark::DoNotOptimize(filter.flush_partials());
  }
  state.counters["ns_per_token"] = benchmark::Counter(
      static_cast<double>(tokens.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_Format4ThreeCalls(benchmark::State& state) {
  const std::string text = format4_generation(3, "weather in Oslo tomorrow");
  stream(state, options_for(false, false, state.range(0) != 0), tokens_of(text, 4), text.size());
}
BENCHMARK(BM_Format4ThreeCalls)->ArgName("processed")->Arg(0)->Arg(1);

void BM_Format5ThreeCalls(benchmark::State& state) {
  const std::string text = format5_generation(3, "weather in Oslo tomorrow", true);
  stream(state, options_for(true, true, state.range(0) != 0), tokens_of(text, 4), text.size());
}
BENCHMARK(BM_Format5ThreeCalls)->ArgName("processed")->Arg(0)->Arg(1);

// One call whose string argument has range(0) KB; range(1) picks the markup (0 JSON, 1 nested
// zarn, 2 flat zarn), range(2) the style (0 raw, 1 processed).
void BM_LongArgument(benchmark::State& state) {
  const std::string query(static_cast<std::size_t>(state.range(0)) * 1024, 'w');
  const int markup = static_cast<int>(state.range(1));
  const std::string text =
      markup == 0 ? format4_generation(1, query) : format5_generation(1, query, markup == 1);
  stream(state, options_for(markup != 0, markup == 1, state.range(2) != 0), tokens_of(text, 4),
         text.size());
}
BENCHMARK(BM_LongArgument)
    ->ArgNames({"kb", "markup", "processed"})
    ->ArgsProduct({{256, 1024}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// One JSON call whose string parameter value has range(0) KB, with tool actions not streamed: the
// parser holds the whole value back until it completes, so each token must cost the same however
// much is held.
void BM_HeldJsonValue(benchmark::State& state) {
  const std::string value(static_cast<std::size_t>(state.range(0)) * 1024, 'w');
  const std::string text = format4_generation(1, value);
  FilterOptions options = options_for(false, false, true);
  options.stream_tool_actions = false;
  stream(state, options, tokens_of(text, 4), text.size());
}
BENCHMARK(BM_HeldJsonValue)->ArgName("kb")->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
