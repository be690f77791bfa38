// Vision generation parsing: a 1 MB generation with one block every 2 KB, through the core and
// through the C face (strict UTF-8 check and C records included). Figures are bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "parsing/vision.h"
#include "varrow_tarvo.h"

namespace {

// Builds one generation of at least 1 MiB, with a block about every 2 KiB, and keeps it in a
// function-local static so it is built once per process. Both benchmarks parse that same text: one
// calls the C++ core, the other the C entry point, which returns a heap record that is freed
// inside the timed loop. Each benchmark reports bytes per second as iterations times the text's
// size.
constexpr std::size_t kGenerationBytes = 1 << 20;
constexpr std::size_t kBlockEvery = 2 << 10;

std::string make_generation() {
  const std::string prose =
      "The quarterly figures show steady growth across every region, with r\u00e9sum\u00e9s "
      "up.\n";
  const std::string block =
      "[visual_element]\n"
      "type: chart\n"
      "bbox: 12, 40, 620, 380\n"
      "title: Revenue by region\n"
      "description: A bar chart of revenue per region.\n"
      "  North leads, South follows,\n"
      "  and West trails slightly.\n"
      "html: <figure><img src=\"chart.png\"></figure>\n"
      "[/visual_element]\n";
  std::string text;
  // The loop below stops only once the size reaches kGenerationBytes, so the text can pass it by
  // up to one stretch; the extra kBlockEvery covers that.
  text.reserve(kGenerationBytes + kBlockEvery);
  while (text.size() < kGenerationBytes) {
    // Each cycle fills with prose only while the prose still leaves room for the block, so prose
    // plus block never exceeds kBlockEvery bytes; the first stretch ends at 2048 minus the block's
    // size.
    const std::size_t stretch_end = text.size() + kBlockEvery - block.size();
    while (text.size() + prose.size() <= stretch_end)
      text += prose;
    text += block;
  }
  return text;
}

const std::string& generation() {
  static const std::string text = make_generation();
  return text;
}

void BM_ParseVisionGeneration(benchmark::State& state) {
  const std::string& text = generation();
  for (auto _ : state) {
    auto result = vt::parsing::parse_vision_generation(text);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseVisionGeneration)->Unit(benchmark::kMicrosecond);

void BM_CParseVisionGeneration(benchmark::State& state) {
  const std::string& text = generation();
  for (auto _ : state) {
    // The C call takes NUL-terminated text, hence c_str; the free stays in the loop so its cost is
    // part of each measurement.
    CVisionGenerationResult* result = tarvo_parse_vision_generation(text.c_str());
    benchmark::DoNotOptimize(result);
    tarvo_vision_generation_free(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CParseVisionGeneration)->Unit(benchmark::kMicrosecond);

}  // namespace
