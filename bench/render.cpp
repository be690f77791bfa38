// render_vtx3 and render_vtx4 on the Liquid path with the built-in templates: a 20-message
// conversation with 3 tools and 5 documents. Every render parses its template again, as the
// operations cache nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "json/value.h"
#include "templating/render.h"
#include "templating/render_options.h"

namespace {

using vt::json::Array;
using vt::json::Object;
using vt::json::Value;

// i never exceeds 18 in any caller, so 'a' + i is always a lowercase letter. The five documents
// use a to e, and the tool results use c, g, k, o and s.
Value document(int i) {
  return Object{{"id", "doc-" + std::to_string(i)},
                {"title", "Quarterly report " + std::to_string(i)},
                {"snippet", std::string(300, static_cast<char>('a' + i))}};
}

Value tool(int i) {
  return Object{
      {"name", "tool_" + std::to_string(i)},
      {"description", "Looks things up in source " + std::to_string(i)},
      {"parameters",
       Object{{"type", "object"},
              {"properties", Object{{"query", Object{{"type", "string"}}},
                                    {"limit", Object{{"type", "integer"}, {"minimum", 1}}}}},
              {"required", Array{"query"}}}}};
}

// Cycles through a user question, a tool-calling turn, its result and a cited answer.
Value message(int i) {
  // Ids are call_i. A case-2 tool message answers call_(i - 1), the tool-calling turn just before
  // it; for example, i = 6 answers call_5.
  const std::string id = "call_" + std::to_string(i);
  switch (i % 4) {
    case 0:
      return Object{{"role", "user"},
                    {"content", Array{Object{{"type", "text"}, {"text", std::string(200, 'q')}}}}};
    case 1:
      return Object{{"role", "chatbot"},
                    {"content", Array{Object{{"type", "text"}, {"text", std::string(120, 'p')}}}},
                    {"tool_calls", Array{Object{{"id", id},
                                                {"name", "tool_1"},
                                                {"parameters", R"({"query": "revenue"})"}}}}};
    case 2:
      return Object{{"role", "tool"},
                    {"tool_call_id", "call_" + std::to_string(i - 1)},
                    {"content", Array{Object{{"type", "document"}, {"document", document(i)}},
                                      Object{{"type", "text"}, {"text", "plain result"}}}}};
    default:
      // The citation text is 37 characters, equal to end_index minus start_index (40 - 3).
      return Object{
          {"role", "chatbot"},
          {"content", Array{Object{{"type", "text"}, {"text", std::string(250, 'r')}}}},
          {"citations",
           Array{Object{{"start_index", 3},
                        {"end_index", 40},
                        {"text", std::string(37, 'r')},
                        {"sources", Array{Object{{"tool_call_index", 1},
                                                 {"tool_result_indices", Array{0, 1}}}}},
                        {"is_thinking", false}}}}};
  }
}

// A system message followed by message(0) to message(18) gives 20 turns. The last one, i = 18, is
// a tool result.
Value configuration() {
  Array messages;
  messages.emplace_back(Object{
      {"role", "system"},
      {"content", Array{Object{{"type", "text"}, {"text", "You answer from the reports."}}}}});
  for (int i = 0; i < 19; ++i) {
    messages.push_back(message(i));
  }
  Array tools;
  for (int i = 0; i < 3; ++i) {
    tools.push_back(tool(i));
  }
  Array documents;
  for (int i = 0; i < 5; ++i) {
    documents.push_back(document(i));
  }
  return Object{{"messages", std::move(messages)},
                {"available_tools", std::move(tools)},
                {"documents", std::move(documents)},
                {"dev_instruction", "Cite your sources."}};
}

// Options are read once and one render is tried before timing. If either fails the benchmark is
// skipped, so the loop only times successful renders of the same options.
void BM_RenderVtx3Liquid(benchmark::State& state) {
  const Value config = configuration();
  const auto options = vt::templating::read_render_vtx3_options(config);
  if (!options || !vt::templating::render_vtx3(*options)) {
    state.SkipWithError("the configuration does not render");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(vt::templating::render_vtx3(*options));
  }
}
BENCHMARK(BM_RenderVtx3Liquid)->Unit(benchmark::kMicrosecond);

// Same shape as the vtx3 benchmark, reading vtx4 options from the same configuration, so the two
// timings compare the two render paths on equal input.
void BM_RenderVtx4Liquid(benchmark::State& state) {
  const Value config = configuration();
  const auto options = vt::templating::read_render_vtx4_options(config);
  if (!options || !vt::templating::render_vtx4(*options)) {
    state.SkipWithError("the configuration does not render");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(vt::templating::render_vtx4(*options));
  }
}
BENCHMARK(BM_RenderVtx4Liquid)->Unit(benchmark::kMicrosecond);

}  // namespace
