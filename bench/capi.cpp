// Per-token cost of the C face (tarvo_filter_write_decoded + tarvo_aggregated_result_free) beside
// the core's own write_text + aggregate, on the same streams in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "parsing/filter.h"
#include "parsing/output.h"
#include "varrow_tarvo.h"

namespace {

using vt::parsing::FilterImpl;
using vt::parsing::FilterOptions;

// Cuts a text into tokens of 3, 4 and 5 bytes in turn.
std::vector<std::string> tokenize(const std::string& text) {
  std::vector<std::string> tokens;
  std::size_t size = 3;
  for (std::size_t at = 0; at < text.size(); at += size, size = size == 5 ? 3 : size + 1) {
    tokens.push_back(text.substr(at, size));
  }
  return tokens;
}

std::string repeat(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() < bytes)
    out += piece;
  return out;
}

const std::vector<std::string>& plain_tokens() {
  static const std::vector<std::string> tokens =
      tokenize(repeat("Plain answer text, streamed a few bytes at a time. ", 256 * 1024));
  return tokens;
}

const std::vector<std::string>& format4_tokens() {
  static const std::vector<std::string> tokens = tokenize(
      "<|START_THINKING|>" +
      repeat("The user asks about tides; <zq>the moon pulls the sea</zq: 0:[1,2],1:[0]> and "
             "the sun adds to it. ",
             32 * 1024) +
      "<|END_THINKING|><|START_RESPONSE|>" +
      repeat("Tides follow <zq>the moon and the sun</zq: 0:[1,2],1:[0]>, twice a day. ",
             64 * 1024) +
      "<|END_RESPONSE|>");
  return tokens;
}

void report_per_token(benchmark::State& state, std::size_t tokens) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tokens));
  state.counters["ns_per_token"] = benchmark::Counter(
      static_cast<double>(tokens) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void stream_core(benchmark::State& state, const FilterOptions& options,
                 const std::vector<std::string>& tokens) {
  for (auto _ : state) {
    FilterImpl filter(options);
    for (const std::string& token : tokens) {
      benchmark::DoNotOptimize(vt::parsing::aggregate(filter.write_text(token)));
    }
    benchmark::DoNotOptimize(filter.flush_partials());
  }
  report_per_token(state, tokens.size());
}

// `preset` prepares the options handle as the matching core options were prepared.
void stream_c_face(benchmark::State& state, void (*preset)(::FilterOptions*),
                   const std::vector<std::string>& tokens) {
  ::FilterOptions* options = tarvo_filter_options_new();
  if (preset != nullptr)
    preset(options);
  for (auto _ : state) {
    ::FilterImpl* filter = tarvo_filter_new(options);
    for (const std::string& token : tokens) {
      CFilterResult* result = tarvo_filter_write_decoded(filter, token.c_str());
      benchmark::DoNotOptimize(result);
      tarvo_aggregated_result_free(result);
    }
    tarvo_aggregated_result_free(tarvo_filter_flush_partials(filter));
    tarvo_filter_free(filter);
  }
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
  stream_c_face(state, tarvo_filter_options_vtx4, format4_tokens());
}
BENCHMARK(BM_Format4WithCitations_CFace);

}  // namespace
