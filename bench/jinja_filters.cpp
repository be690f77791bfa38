// The Jinja standard library: rendering a template that leans on filters (map, selectattr, join,
// sort, unique, tojson, upper, replace) over 20 messages. Goal: at most 25 µs per render.
#include <benchmark/benchmark.h>

#include <string>

#include "jinja/environment.h"
#include "json/reader.h"
#include "json/value.h"

namespace {

// With the context below, selectattr keeps the 10 even-indexed user messages and Roles gives
// "assistant, user". meta.score is i % 10, so scores above 5 come from i = 6–9 and 16–19, which is
// eight names. The tools sorted in reverse give weather, search, calc. Names sort as strings, so
// "speaker 10" comes before "speaker 2".
constexpr const char* kTemplate = R"(
{%- set users = messages|selectattr("role", "equalto", "user")|list -%}
Users said: {{ users|map(attribute="content")|map("upper")|join(" | ") }}
Roles: {{ messages|map(attribute="role")|unique|sort|join(", ") }}
{%- for m in messages|sort(attribute="name") %}
{{ m.name|upper }}: {{ m.content|replace("weather", "forecast")|replace("Paris", "Oslo") }} {{ m.meta|tojson }}
{%- endfor %}
High scores: {{ messages|selectattr("meta.score", "gt", 5)|map(attribute="name")|join(",") }}
Tools: {{ tools|map(attribute="name")|sort(reverse=true)|join(",") }} {{ tools|tojson }}
)";

const vt::json::Value& context() {
  static const vt::json::Value value = [] {
    std::string messages;
    for (int i = 0; i < 20; ++i) {
      const std::string n = std::to_string(i);
      messages += messages.empty() ? "" : ",";
      messages += R"({"role": ")" + std::string(i % 2 == 0 ? "user" : "assistant") +
                  R"(", "name": "speaker )" + std::to_string((i * 7) % 20) +
                  R"(", "content": "Message )" + n +
                  R"(: what is the weather in Paris today, and tomorrow?", "meta": {"score": )" +
                  std::to_string(i % 10) + R"(, "tags": ["a", "b"], "ok": true}})";
    }
    const std::string text = R"({"messages": [)" + messages +
                             R"(], "tools": [{"name": "search", "parameters": {"q": "string"}},
        {"name": "weather", "parameters": {"city": "string"}}, {"name": "calc"}]})";
    auto parsed = vt::json::read(text);
    return parsed ? std::move(*parsed) : vt::json::Value();
  }();
  return value;
}

void BM_JinjaRenderFilterHeavy(benchmark::State& state) {
  auto env = vt::jinja::get_jinja_env("chat_template.jinja", kTemplate);
  if (!env) {
    state.SkipWithError(env.error().display().c_str());
    return;
  }
  const vt::jinja::Template* tpl = *env->get_template("chat_template.jinja");
  std::size_t size = 0;
  for (auto _ : state) {
    // context() is called inside the timed loop but builds its value only on the first call; later
    // calls return the cached static.
    auto text = tpl->render(context());
    if (!text) {
      state.SkipWithError(text.error().display().c_str());
      break;
    }
    size = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["output_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_JinjaRenderFilterHeavy)->Unit(benchmark::kMicrosecond);

}  // namespace
