// A format-4 render of a 20-message conversation: the core's render_vtx4 on a ready record, and
// the C face's tarvo_render_vtx4 from C records (conversion, render, result record and release).
// bench/python/render.py builds the same conversation in Python and compares with the core's
// figure; the prompt_bytes counter lets it check that both rendered the same prompt.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "capi/render_input.h"
#include "templating/render.h"
#include "varrow_tarvo.h"

// Records are written with designated initializers and the rest left zero, as a C host writes them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Owns the texts and arrays that the C records point at.
struct Conversation {
  // The pointed-at records are kept in deques. emplace_back at a deque's end leaves earlier
  // elements in place, so pointers already handed to C records stay valid as more are added.
  std::deque<std::string> texts;
  std::deque<CContent> contents;
  std::deque<CToolCall> calls;
  std::deque<CSource> sources;
  std::deque<CFilterCitation> citations;
  // A single index 0. Every citation source points at it with length 1, and the vector never grows
  // afterwards, so data() stays fixed.
  std::vector<size_t> first_result{0};
  // A vector whose data() goes into options only after every message has been pushed. A push after
  // that could move the storage.
  std::vector<CMessage> messages;
  std::vector<const char*> documents;
  std::vector<CTool> tools;
  CRenderVtx4Options options{};

  // The string stays where the deque put it, so its c_str lasts as long as the Conversation, even
  // for short strings.
  const char* text(std::string value) { return texts.emplace_back(std::move(value)).c_str(); }
  const CContent* content(CContent item) { return &contents.emplace_back(item); }
};

// One system message, four rounds of question, tool call, tool result and cited answer, then a
// fifth question with its call and result: 20 messages.
const Conversation& conversation() {
  // Built on the first call and never freed, so the records' pointers stay valid for every
  // benchmark in the run.
  static const Conversation* built = [] {
    auto* c = new Conversation;
    c->messages.push_back(
        {.role = 1,
         .content = c->content({.type = 1, .text = "You help sailors plan the day."}),
         .content_len = 1});
    // Five rounds, but the last stops after its tool result: 1 + 4 × 4 + 3 = 20 messages.
    for (int round = 0; round < 5; ++round) {
      const std::string port = "Port " + std::to_string(round);
      const std::string id = "call_" + std::to_string(round);
      c->messages.push_back(
          {.role = 2,
           .content = c->content(
               {.type = 1, .text = c->text("When is high tide at " + port + " tomorrow?")}),
           .content_len = 1});
      // The call lives in a deque, so the pointer stored in the message below does not move as
      // later calls are added.
      const CToolCall* call = &c->calls.emplace_back(
          CToolCall{c->text(id), "tides", c->text("{\"port\": \"" + port + "\", \"days\": 1}")});
      c->messages.push_back(
          {.role = 3,
           .content = c->content(
               {.type = 2, .thinking = c->text("I will look up the tide table of " + port + ".")}),
           .content_len = 1,
           .tool_calls = call,
           .tool_calls_len = 1});
      c->messages.push_back(
          {.role = 4,
           .content = c->content(
               {.type = 4,
                .document = c->text("{\"port\": \"" + port + "\", \"high\": \"06:4" +
                                    std::to_string(round) + "\", \"low\": \"12:5" +
                                    std::to_string(round) + "\", \"coefficient\": 87}")}),
           .content_len = 1,
           .tool_call_id = c->text(id)});
      // The fifth round ends at its tool result, with no source, citation or answer.
      if (round == 4)
        break;
      // The source's first field is round + 2, e.g. 2 in round 0 and 5 in round 3. Its index list
      // is the shared first_result, length 1.
      const CSource* source = &c->sources.emplace_back(
          CSource{static_cast<size_t>(round + 2), c->first_result.data(), 1});
      // The span runs from 0 to 9, the nine bytes of "High tide" that begin the answer below. The
      // casts only fit the record's non-const field types.
      const CFilterCitation* citation = &c->citations.emplace_back(CFilterCitation{
          0, 9, const_cast<char*>("High tide"), const_cast<CSource*>(source), 1, false});
      c->messages.push_back(
          {.role = 3,
           .content = c->content({.type = 1,
                                  .text = c->text("High tide at " + port + " is at 06:4" +
                                                  std::to_string(round) + " tomorrow.")}),
           .content_len = 1,
           .citations = citation,
           .citations_len = 1});
    }
    c->documents = {R"({"title": "Harbour rules", "text": "Moor only at the outer pontoon."})",
                    R"({"title": "Weather", "text": "Wind west 4 to 5, sea moderate."})"};
    c->tools = {{"tides", "Tide table of a port",
                 R"({"type": "object", "properties": {"port": {"type": "string"}, )"
                 R"("days": {"type": "integer"}}, "required": ["port"]})"},
                {"weather", "Marine forecast for an area",
                 R"({"type": "object", "properties": {"area": {"type": "string"}}})"}};
    // Filled last, after every vector is complete, so each data() and size() refers to final
    // storage.
    c->options = CRenderVtx4Options{.messages = c->messages.data(),
                                    .messages_len = c->messages.size(),
                                    .template_ = "",
                                    .template_jinja = "",
                                    .dev_instruction = "Answer briefly and cite the tables.",
                                    .documents = c->documents.data(),
                                    .documents_len = c->documents.size(),
                                    .available_tools = c->tools.data(),
                                    .available_tools_len = c->tools.size()};
    return c;
  }();
  return *built;
}

// Bytes of the last iteration's prompt, stored as a counter.
void report_prompt(benchmark::State& state, std::size_t bytes) {
  state.counters["prompt_bytes"] = static_cast<double>(bytes);
}

void BM_CoreRenderVtx4(benchmark::State& state) {
  // The conversion runs once, outside the timed loop, so this figure covers the render alone.
  const vt::templating::RenderVtx4Options options =
      vt::capi::convert_vtx4_options(conversation().options);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto prompt = vt::templating::render_vtx4(options);
    if (!prompt) {
      state.SkipWithError(prompt.error().display().c_str());
      return;
    }
    bytes = prompt->size();
    benchmark::DoNotOptimize(prompt);
  }
  report_prompt(state, bytes);
}
BENCHMARK(BM_CoreRenderVtx4)->Unit(benchmark::kMicrosecond);

void BM_CFaceRenderVtx4(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    CRenderResult* result = tarvo_render_vtx4(&conversation().options);
    // A null text marks failure. The result is still freed before skipping, and its error is
    // passed as the message.
    if (result->text == nullptr) {
      state.SkipWithError(result->error);
      tarvo_render_result_free(result);
      return;
    }
    // Length up to the terminating zero, the value set against the core's prompt->size().
    bytes = std::char_traits<char>::length(result->text);
    tarvo_render_result_free(result);
  }
  report_prompt(state, bytes);
}
BENCHMARK(BM_CFaceRenderVtx4)->Unit(benchmark::kMicrosecond);

}  // namespace
