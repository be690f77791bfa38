// Reading a render configuration of 200 messages with tools and documents from a JSON value,
// beside reading the same configuration's text with the JSON reader.
#include <benchmark/benchmark.h>

#include <string>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "templating/render_options.h"

namespace {

using vt::json::Array;
using vt::json::Object;
using vt::json::Value;

// snippet is 300 copies of one letter, 'a' + i % 26, so i = 27 gives 'b'. The year cycles from
// 2020 to 2024 through i % 5.
Value document(int i) {
  return Object{{"id", "doc-" + std::to_string(i)},
                {"title", "Quarterly report " + std::to_string(i)},
                {"snippet", std::string(300, 'a' + i % 26)},
                {"meta", Object{{"year", 2020 + i % 5}, {"score", 0.5 + i}}}};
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

// Cycles by i % 4 through user text, a chatbot thinking turn with one tool call, a tool result,
// and a chatbot answer with one citation; 200 messages give 50 of each.
Value message(int i) {
  const std::string id = "call_" + std::to_string(i);
  switch (i % 4) {
    case 0:
      return Object{{"role", "user"},
                    {"content", Array{Object{{"type", "text"}, {"text", std::string(200, 'q')}}}}};
    case 1:
      // parameters is JSON text held as a string, not a nested object.
      return Object{
          {"role", "chatbot"},
          {"content", Array{Object{{"type", "thinking"}, {"thinking", std::string(120, 't')}}}},
          {"tool_calls", Array{Object{{"id", id},
                                      {"name", "tool_1"},
                                      {"parameters", R"({"query": "revenue", "limit": 3})"}}}}};
    case 2:
      // tool_call_id names call_(i - 1), the id made by the case-1 message just before, since i -
      // 1 ≡ 1 (mod 4); for example, i = 6 answers call_5.
      return Object{{"role", "tool"},
                    {"tool_call_id", "call_" + std::to_string(i - 1)},
                    {"content", Array{Object{{"type", "document"}, {"document", document(i)}},
                                      Object{{"type", "text"}, {"text", "plain result"}}}}};
    default:
      // The citation covers offsets 3 to 40 of the answer and points at tool call 1, results 0 and
      // 1.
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

// Besides messages, tools and documents, the object sets template_jinja, use_jinja, grounding,
// additional_template_fields and escaped_special_tokens, so every read receives those fields as
// well.
Value configuration() {
  Array messages;
  for (int i = 0; i < 200; ++i)
    messages.push_back(message(i));
  Array tools;
  for (int i = 0; i < 4; ++i)
    tools.push_back(tool(i));
  Array documents;
  for (int i = 0; i < 5; ++i)
    documents.push_back(document(i));
  return Object{{"messages", std::move(messages)},
                {"documents", std::move(documents)},
                {"available_tools", std::move(tools)},
                {"template_jinja", "{{ messages }}"},
                {"use_jinja", true},
                {"grounding", "Enabled"},
                {"additional_template_fields", Object{{"today", "2026-12-15"}}},
                {"escaped_special_tokens", Object{{"<|END|>", "<END>"}}}};
}

// Converts the in-memory Value into vtx4 render options on each iteration, with no JSON text
// parsing. Comparing this with ReadConfigurationText sets that work against parsing the same data
// from text.
void ReadConfigurationFromValue(benchmark::State& state) {
  const Value value = configuration();
  for (auto _ : state) {
    auto options = vt::templating::read_render_vtx4_options(value);
    if (!options)
      state.SkipWithError(options.error().display().c_str());
    benchmark::DoNotOptimize(options);
  }
  state.SetLabel("200 messages, 4 tools, 5 documents");
}
BENCHMARK(ReadConfigurationFromValue)->Unit(benchmark::kMicrosecond);

void ReadConfigurationText(benchmark::State& state) {
  // The text is serialized once outside the loop, so only read is timed. Bytes processed makes the
  // rate comparable with the JSON benchmarks.
  const std::string text = vt::json::write(configuration());
  for (auto _ : state) {
    auto value = vt::json::read(text);
    if (!value)
      state.SkipWithError(value.error().message().c_str());
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetLabel("the same configuration as JSON text");
}
BENCHMARK(ReadConfigurationText)->Unit(benchmark::kMicrosecond);

}  // namespace
