// Per-token cost of the C face (tarvo_filter_write_decoded + tarvo_aggregated_result_free) beside
// the core's own write into an aggregated result, on the same streams in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "parsing/filter.h"
#include "parsing/output.h"
#include "streams.h"
#include "varrow_tarvo.h"

namespace {

using vt::bench::format4_tokens;
using vt::bench::plain_tokens;
using vt::parsing::FilterImpl;
using vt::parsing::FilterOptions;

// Sets items processed to iterations × tokens. time_per_token is a rate over tokens per iteration,
// inverted: for example, 10 iterations of 1000 tokens in 1 ms give 1e-3 / 10000 = 100 ns per
// token.
void report_per_token(benchmark::State& state, std::size_t tokens) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tokens));
  // Printed with its unit prefix, e.g. "104ns".
  state.counters["time_per_token"] = benchmark::Counter(
      static_cast<double>(tokens),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void stream_core(benchmark::State& state, const FilterOptions& options,
                 const std::vector<std::string>& tokens) {
  for (auto _ : state) {
    // A new filter in each iteration means every pass starts from the same state, and construction
    // falls inside the timed loop.
    FilterImpl filter(options);
    for (const std::string& token : tokens) {
      // Each token's write goes into its own fresh result, just as the C loop gets one result per
      // call.
      vt::parsing::FilterAggregatedResult result;
      filter.write_aggregated(token, result, vt::parsing::Utf8Text::Valid);
      benchmark::DoNotOptimize(result);
    }
    // The flush is timed here too, as it is once per pass in the C loop.
    benchmark::DoNotOptimize(filter.flush_partials());
  }
  report_per_token(state, tokens.size());
}

// `preset` prepares the options handle as the matching core options were prepared.
void stream_c_face(benchmark::State& state, void (*preset)(::FilterOptions*),
                   const std::vector<std::string>& tokens) {
  ::FilterOptions* options = tarvo_filter_options_new();
  // A null preset leaves the handle as tarvo_filter_options_new made it, the plain-text
  // counterpart of default FilterOptions.
  if (preset != nullptr)
    preset(options);
  for (auto _ : state) {
    ::FilterImpl* filter = tarvo_filter_new(options);
    for (const std::string& token : tokens) {
      CFilterResult* result = tarvo_filter_write_decoded(filter, token.c_str());
      benchmark::DoNotOptimize(result);
      // Each result is freed right after its write, so the per-token figure includes the release.
      tarvo_aggregated_result_free(result);
    }
    tarvo_aggregated_result_free(tarvo_filter_flush_partials(filter));
    tarvo_filter_free(filter);
  }
  // Released once, after every filter built from it has been freed.
  tarvo_filter_options_free(options);
  report_per_token(state, tokens.size());
}

void BM_PlainText_Core(benchmark::State& state) {
  stream_core(state, FilterOptions(), plain_tokens());
}
BENCHMARK(BM_PlainText_Core);

void BM_PlainText_CFace(benchmark::State& state) {
  stream_c_face(state, nullptr, plain_tokens());
}
BENCHMARK(BM_PlainText_CFace);

void BM_Format4WithCitations_Core(benchmark::State& state) {
  stream_core(state, FilterOptions().vtx4(), format4_tokens());
}
BENCHMARK(BM_Format4WithCitations_Core);

void BM_Format4WithCitations_CFace(benchmark::State& state) {
  // tarvo_filter_options_vtx4 is the preset here, matching FilterOptions().vtx4() in the core
  // benchmark above.
  stream_c_face(state, tarvo_filter_options_vtx4, format4_tokens());
}
BENCHMARK(BM_Format4WithCitations_CFace);

}  // namespace
