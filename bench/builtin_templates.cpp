// Rendering a 20-message conversation with 3 tools and 5 documents through the built-in format-4
// ("vtx4-v1") and format-5 ("vtx5") Jinja templates. Every render compiles its template again, as
// the library does, so the figures include the compile.
//
// Each render is shown beside its floor, measured in the same run: the same configuration written
// as one JSON text, the least that turns the conversation's values into a text of about the
// prompt's size. `x_floor` is the render's time over the floor's, which the machine's speed and
// load change far less than either time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "templating/render.h"
#include "templating/render_options.h"

namespace {

// One round of the conversation: a question, a tool call, its two results, a cited answer.
std::string round_of_messages(int round) {
  const std::string id = "call_" + std::to_string(round);
  const std::string question(200, 'q');
  const std::string answer(250, 'r');
  return R"({"role": "user", "content": [{"type": "text", "text": ")" + question + R"("}]},)" +
         R"({"role": "chatbot", "content": [{"type": "thinking", "thinking": "Look it up."}],)" +
         R"( "tool_calls": [{"id": ")" + id +
         R"(", "name": "tool_1", "parameters": "{\"query\": \"revenue <by> region\", \"limit\": 3}"}]},)" +
         R"({"role": "tool", "tool_call_id": ")" + id + R"(", "content": [)" +
         R"({"type": "document", "document": {"id": "r", "snippet": "Revenue rose by 4%."}},)" +
         R"({"type": "text", "text": "plain result"}]},)" +
         R"({"role": "chatbot", "content": [{"type": "text", "text": ")" + answer + R"("}],)" +
         R"( "citations": [{"start_index": 3, "end_index": 40, "text": "cited", "is_thinking": false,)" +
         R"( "sources": [{"tool_call_index": 1, "tool_result_indices": [0, 1]}]}]})";
}

// Five rounds (20 messages), 3 tools, 5 documents, a developer instruction.
std::string configuration_text(std::string_view template_id) {
  std::string messages;
  for (int round = 0; round < 5; ++round) {
    messages += (round == 0 ? "" : ",") + round_of_messages(round);
  }
  std::string tools;
  for (int i = 0; i < 3; ++i) {
    tools += std::string(i == 0 ? "" : ",") + R"({"name": "tool_)" + std::to_string(i) +
             R"(", "description": "Looks things up.", "parameters": {"type": "object",)" +
             R"( "properties": {"query": {"type": "string"}, "limit": {"type": "integer"}}}})";
  }
  std::string documents;
  for (int i = 0; i < 5; ++i) {
    documents += std::string(i == 0 ? "" : ",") + R"({"id": "doc-)" + std::to_string(i) +
                 R"(", "title": "Report", "data": ")" + std::string(300, 'a' + i) + R"("})";
  }
  return R"({"use_jinja": true, "template_id": ")" + std::string(template_id) +
         R"(", "dev_instruction": "Answer with figures.", "messages": [)" + messages +
         R"(], "available_tools": [)" + tools + R"(], "documents": [)" + documents + "]}";
}

vt::model::ReadResult<vt::templating::RenderVtx4Options> options_for(std::string_view template_id) {
  auto config = vt::json::read(configuration_text(template_id));
  if (!config) {
    return std::unexpected(vt::model::RecordError(config.error().message()));
  }
  return vt::templating::read_render_vtx4_options(*config);
}

using Clock = std::chrono::steady_clock;

double microseconds_since(Clock::time_point start, std::int64_t iterations) {
  const std::chrono::duration<double, std::micro> elapsed = Clock::now() - start;
  return elapsed.count() / static_cast<double>(iterations);
}

// Microseconds per write of the configuration as JSON text, averaged over a fifth of a second.
double floor_microseconds(std::string_view template_id) {
  const auto config = vt::json::read(configuration_text(template_id));
  const Clock::time_point start = Clock::now();
  std::int64_t writes = 0;
  do {
    for (int i = 0; i < 100; ++i) {
      std::string text = vt::json::write(*config);
      benchmark::DoNotOptimize(text);
    }
    writes += 100;
  } while (Clock::now() - start < std::chrono::milliseconds(200));
  return microseconds_since(start, writes);
}

template <auto render>
void render_with(benchmark::State& state, std::string_view template_id) {
  const auto options = options_for(template_id);
  if (!options) {
    state.SkipWithError(options.error().display().c_str());
    return;
  }
  const double floor = floor_microseconds(template_id);
  std::size_t bytes = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    auto prompt = render(*options);
    if (!prompt) {
      state.SkipWithError(prompt.error().display().c_str());
      return;
    }
    bytes = prompt->size();
    benchmark::DoNotOptimize(prompt);
  }
  state.counters["floor_us"] = floor;
  state.counters["x_floor"] = microseconds_since(start, state.iterations()) / floor;
  state.SetLabel("20 messages, 3 tools, 5 documents; prompt " + std::to_string(bytes) + " bytes");
}

void RenderVtx4(benchmark::State& state) {
  render_with<vt::templating::render_vtx4>(state, "vtx4-v1");
}
BENCHMARK(RenderVtx4)->Unit(benchmark::kMicrosecond);

void RenderVtx5(benchmark::State& state) {
  render_with<vt::templating::render_vtx5>(state, "vtx5");
}
BENCHMARK(RenderVtx5)->Unit(benchmark::kMicrosecond);

}  // namespace
