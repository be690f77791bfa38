// Per-token cost of streaming a generation through the filter (one write of well-formed text into
// one aggregated result, as a host's write_decoded does) beside the token floor, and the growth
// of held text.
//
// The floor is the least a streaming filter can do per token: append the text to the pending
// text, build one output record with it and push it onto a list (one list, reused). The summary
// after the benchmarks prints each stream's time next to its floor's, as a ratio from the same run.
//
// `bench_filter --count NAME PASSES` streams NAME (plain, plain-floor, format4, format4-floor)
// PASSES times and exits: bench/instructions.py runs it under callgrind for exact instruction
// counts per token.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>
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

using vt::parsing::FilterAggregatedResult;
using vt::parsing::FilterImpl;
using vt::parsing::FilterOptions;
using vt::parsing::FilterOutput;
using vt::parsing::Utf8Text;

using vt::bench::format4_tokens;
using vt::bench::plain_tokens;
using vt::bench::repeat;
using vt::bench::tokenize;

// One pass of a generation through a new filter, as a host streams it: each token's write goes
// straight into a new aggregated result.
[[gnu::noinline]] void stream_once(const FilterOptions& options,
                                   const std::vector<std::string>& tokens) {
  FilterImpl filter(options);
  for (const std::string& token : tokens) {
    FilterAggregatedResult result;
    filter.write_aggregated(token, result, Utf8Text::Valid);
    benchmark::DoNotOptimize(result);
  }
  benchmark::DoNotOptimize(filter.flush_partials());
}

// The floor's pass over the same tokens.
[[gnu::noinline]] void floor_once(const std::vector<std::string>& tokens) {
  std::string pending;
  std::vector<FilterOutput> out;
  for (const std::string& token : tokens) {
    pending.append(token);
    out.clear();
    FilterOutput output;
    output.text = std::string(pending);
    out.push_back(std::move(output));
    pending.clear();
    benchmark::DoNotOptimize(out);
  }
}

void report(benchmark::State& state, const std::vector<std::string>& tokens,
            std::size_t allocated) {
  std::size_t bytes = 0;
  for (const std::string& token : tokens)
    bytes += token.size();
  const double per_iteration = static_cast<double>(tokens.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * tokens.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // Printed with its unit prefix, e.g. "64.4ns".
  state.counters["time_per_token"] = benchmark::Counter(
      per_iteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_token"] =
      static_cast<double>(allocated) / (per_iteration * static_cast<double>(state.iterations()));
}

void stream_tokens(benchmark::State& state, const FilterOptions& options,
                   const std::vector<std::string>& tokens) {
  std::size_t allocated = 0;
  for (auto _ : state) {
    const std::size_t before = allocations.load(std::memory_order_relaxed);
    stream_once(options, tokens);
    allocated += allocations.load(std::memory_order_relaxed) - before;
  }
  report(state, tokens, allocated);
}

void floor_tokens(benchmark::State& state, const std::vector<std::string>& tokens) {
  std::size_t allocated = 0;
  for (auto _ : state) {
    const std::size_t before = allocations.load(std::memory_order_relaxed);
    floor_once(tokens);
    allocated += allocations.load(std::memory_order_relaxed) - before;
  }
  report(state, tokens, allocated);
}

void BM_PlainTextDefaultOptions(benchmark::State& state) {
  stream_tokens(state, FilterOptions(), plain_tokens());
}
BENCHMARK(BM_PlainTextDefaultOptions);

void BM_PlainTextFloor(benchmark::State& state) {
  floor_tokens(state, plain_tokens());
}
BENCHMARK(BM_PlainTextFloor);

void BM_Format4WithCitations(benchmark::State& state) {
  stream_tokens(state, FilterOptions().vtx4(), format4_tokens());
}
BENCHMARK(BM_Format4WithCitations);

void BM_Format4Floor(benchmark::State& state) {
  floor_tokens(state, format4_tokens());
}
BENCHMARK(BM_Format4Floor);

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

// The console report, remembering each benchmark's best time per token for the summary (the
// best of its repetitions, with --benchmark_repetitions).
class PerTokenReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto counter = run.counters.find("time_per_token");
      if (run.run_type != Run::RT_Iteration || counter == run.counters.end())
        continue;
      // Repetitions share the name without their repetition count.
      const std::string name = run.run_name.args.empty()
                                   ? run.run_name.function_name
                                   : run.run_name.function_name + "/" + run.run_name.args;
      const auto [best, added] = seconds_per_token.try_emplace(name, counter->second.value);
      if (!added)
        best->second = std::min(best->second, counter->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> seconds_per_token;
};

void print_ratio(const PerTokenReporter& reporter, const char* label, const std::string& stream,
                 const std::string& floor) {
  const auto ours = reporter.seconds_per_token.find(stream);
  const auto base = reporter.seconds_per_token.find(floor);
  if (ours == reporter.seconds_per_token.end() || base == reporter.seconds_per_token.end())
    return;
  std::printf("%-28s %7.1f ns/token   floor %6.1f ns/token   ratio %5.2fx\n", label,
              ours->second * 1e9, base->second * 1e9, ours->second / base->second);
}

// The passes of one stream, for counting its instructions.
int count(std::string_view name, int passes) {
  for (int i = 0; i < passes; ++i) {
    if (name == "plain") {
      stream_once(FilterOptions(), plain_tokens());
    } else if (name == "plain-floor") {
      floor_once(plain_tokens());
    } else if (name == "format4") {
      stream_once(FilterOptions().vtx4(), format4_tokens());
    } else if (name == "format4-floor") {
      floor_once(format4_tokens());
    } else {
      std::fprintf(stderr, "unknown stream %.*s\n", static_cast<int>(name.size()), name.data());
      return 2;
    }
  }
  const std::size_t tokens =
      name.starts_with("plain") ? plain_tokens().size() : format4_tokens().size();
  std::printf("%zu tokens\n", tokens);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--count") == 0)
    return count(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  PerTokenReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  print_ratio(reporter, "plain text, default options", "BM_PlainTextDefaultOptions",
              "BM_PlainTextFloor");
  print_ratio(reporter, "format 4 with citations", "BM_Format4WithCitations", "BM_Format4Floor");
  return 0;
}
