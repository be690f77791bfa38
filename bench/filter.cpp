// Per-token cost of streaming a generation through the filter (write_text then aggregate, as a
// host's write_decoded does), and the growth of held text.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "parsing/filter.h"
#include "streams.h"

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

// Counts heap allocations so that the write loop's allocations per token can be reported.
// The replacement pair is malloc and free; the compiler cannot see that they match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using vt::parsing::aggregate;
using vt::parsing::FilterImpl;
using vt::parsing::FilterOptions;

using vt::bench::format4_generation;
using vt::bench::plain_text_generation;
using vt::bench::repeat;
using vt::bench::tokenize;

void stream_tokens(benchmark::State& state, const FilterOptions& options,
                   const std::vector<std::string>& tokens) {
  std::size_t bytes = 0;
  for (const std::string& token : tokens)
    bytes += token.size();
  std::size_t allocated = 0;
  for (auto _ : state) {
    FilterImpl filter(options);
    const std::size_t before = allocations.load(std::memory_order_relaxed);
    for (const std::string& token : tokens) {
      benchmark::DoNotOptimize(aggregate(filter.write_text(token)));
    }
    allocated += allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(filter.flush_partials());
  }
  const double per_iteration = static_cast<double>(tokens.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tokens.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // Printed with its unit prefix, e.g. "64.4ns".
  state.counters["time_per_token"] = benchmark::Counter(
      per_iteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_token"] =
      static_cast<double>(allocated) / (per_iteration * static_cast<double>(state.iterations()));
}

void BM_PlainTextDefaultOptions(benchmark::State& state) {
  static const std::vector<std::string> tokens = tokenize(plain_text_generation());
  stream_tokens(state, FilterOptions(), tokens);
}
BENCHMARK(BM_PlainTextDefaultOptions);

void BM_Format4WithCitations(benchmark::State& state) {
  static const std::vector<std::string> tokens = tokenize(format4_generation());
  stream_tokens(state, FilterOptions().vtx4(), tokens);
}
BENCHMARK(BM_Format4WithCitations);

// Text after an end token stays pending; the time must grow linearly with its length.
void BM_IgnoredSection(benchmark::State& state) {
  const std::vector<std::string> tokens =
      tokenize("<|END_RESPONSE|>" + repeat("ignored text after the end. ", state.range(0)));
  stream_tokens(state, FilterOptions().vtx4().start_in_answer(), tokens);
}
BENCHMARK(BM_IgnoredSection)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

// An open citation held until it closes (stream_non_grounded_answer), and one streamed while open.
void BM_OpenCitation(benchmark::State& state) {
  const std::vector<std::string> tokens =
      tokenize("<zq>" + repeat("a long cited passage ", state.range(0)) + "</zq: 0:[1]>");
  FilterOptions options = FilterOptions().vtx4().start_in_answer();
  if (state.range(1) != 0)
    options = options.with_stream_non_grounded_answer();
  stream_tokens(state, options, tokens);
}
BENCHMARK(BM_OpenCitation)
    ->Args({1 << 20, 0})
    ->Args({2 << 20, 0})
    ->Args({1 << 20, 1})
    ->Args({2 << 20, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
