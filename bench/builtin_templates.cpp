// Rendering a 20-message conversation with 3 tools and 5 documents through the built-in format-4
// ("vtx4-v1") and format-5 ("vtx5") Jinja templates. Every render compiles its template again, as
// the library does, so the figures include the compile.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "json/value.h"
#include "templating/render.h"
#include "templating/render_options.h"

namespace {

using vt::json::Array;
using vt::json::Object;
using vt::json::Value;

Value document(int i) {
  return Object{{"id", "doc-" + std::to_string(i)},
                {"title", "Quarterly report " + std::to_string(i)},
                {"data", std::string(300, 'a' + i % 26)}};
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

// Five rounds of: a question, a tool call, its results, a cited answer.
Value message(int i) {
  const std::string id = "call_" + std::to_string(i);
  switch (i % 4) {
    case 0:
      return Object{{"role", "user"},
                    {"content", Array{Object{{"type", "text"}, {"text", std::string(200, 'q')}}}}};
    case 1:
      return Object{
          {"role", "chatbot"},
          {"content", Array{Object{{"type", "thinking"}, {"thinking", std::string(120, 't')}}}},
          {"tool_calls",
           Array{Object{{"id", id},
                        {"name", "tool_1"},
                        {"parameters", R"({"query": "revenue <by> region", "limit": 3})"}}}}};
    case 2:
      return Object{{"role", "tool"},
                    {"tool_call_id", "call_" + std::to_string(i - 1)},
                    {"content", Array{Object{{"type", "document"}, {"document", document(i)}},
                                      Object{{"type", "text"}, {"text", "plain result"}}}}};
    default:
      return Object{
          {"role", "chatbot"},
          {"content", Array{Object{{"type", "text"}, {"text", std::string(250, 'r')}}}},
          {"citations",
           Array{Object{{"start_index", 3},
                        {"end_index", 40},
                        {"text", "cited span"},
                        {"is_thinking", false},
                        {"sources", Array{Object{{"tool_call_index", 1},
                                                 {"tool_result_indices", Array{0, 1}}}}}}}}};
  }
}

vt::model::ReadResult<vt::templating::RenderVtx4Options> options_for(std::string_view template_id) {
  Array messages;
  for (int i = 0; i < 20; ++i) {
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
  const Value config = Object{{"messages", std::move(messages)},
                              {"documents", std::move(documents)},
                              {"available_tools", std::move(tools)},
                              {"use_jinja", true},
                              {"template_id", std::string(template_id)},
                              {"dev_instruction", "Answer with figures."}};
  return vt::templating::read_render_vtx4_options(config);
}

template <auto render>
void render_with(benchmark::State& state, std::string_view template_id) {
  const auto options = options_for(template_id);
  if (!options) {
    state.SkipWithError(options.error().display().c_str());
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto prompt = render(*options);
    if (!prompt) {
      state.SkipWithError(prompt.error().display().c_str());
      return;
    }
    bytes = prompt->size();
    benchmark::DoNotOptimize(prompt);
  }
  state.SetLabel("20 messages, 3 tools, 5 documents; prompt " + std::to_string(bytes) + " bytes");
}

void RenderVtx4(benchmark::State& state) { render_with<vt::templating::render_vtx4>(state, "vtx4-v1"); }
BENCHMARK(RenderVtx4)->Unit(benchmark::kMicrosecond);

void RenderVtx5(benchmark::State& state) { render_with<vt::templating::render_vtx5>(state, "vtx5"); }
BENCHMARK(RenderVtx5)->Unit(benchmark::kMicrosecond);

}  // namespace
