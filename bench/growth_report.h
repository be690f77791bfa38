// What the growth benchmarks share: each shape runs at N and 4N, and the report holds both best
// times and their ratio (near 4 for linear work, near 16 for a linear search per step).
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vt::bench {

inline void report_growth(benchmark::State& state, std::size_t n, double best_small_seconds,
                          double best_large_seconds) {
  state.counters["N"] = static_cast<double>(n);
  state.counters["N_ms"] = best_small_seconds * 1e3;
  state.counters["4N_ms"] = best_large_seconds * 1e3;
  state.counters["ratio"] = best_large_seconds / best_small_seconds;
}

// One benchmark of three iterations per shape, named "{prefix}/{shape name}".
template <class Shape, class Run>
bool register_growth(const std::string& prefix, const std::vector<Shape>& shapes, Run run) {
  for (const Shape& shape : shapes) {
    const std::string name = prefix + "/" + shape.name;
    benchmark::RegisterBenchmark(name.c_str(),
                                 [shape, run](benchmark::State& state) { run(state, shape); })
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}

}  // namespace vt::bench
