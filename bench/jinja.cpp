// The Jinja engine: compiling, and separately rendering, a chat-style template of about 10 KB
// (loops over 20 messages, two macros, conditionals, namespaces, tojson of tool definitions).
#include <benchmark/benchmark.h>

#include <string>

#include "jinja/environment.h"
#include "json/reader.h"
#include "json/value.h"

namespace {

// The prose that pads the system turn to the size of a real chat template.
std::string prose_block(int paragraphs) {
  // Each paragraph opens with a Jinja comment tag carrying its index, so the compiler must skip
  // comments as well as plain text; comment tags leave nothing in the rendered output.
  std::string text;
  for (int i = 0; i < paragraphs; ++i) {
    text +=
        "{# paragraph " + std::to_string(i) +
        " #}\n"
        "You are a careful assistant. Answer the request in the language of the user, keep the "
        "answer short unless asked otherwise, and cite the tool results you rely on. Never invent "
        "results; when a tool fails, say so and try another approach when one exists.\n";
  }
  return text;
}

// Built on the first call and kept in a function-local static, so the compile benchmark times only
// get_jinja_env and never the string assembly. The source is three raw-string pieces: the macros
// and namespace setup, 24 prose paragraphs, then the tools block and the message loop.
const std::string& chat_template() {
  static const std::string source = [] {
    std::string t;
    t += R"({%- macro message_text(message) -%}
  {%- if message.content is string -%}
    {{- message.content -}}
  {%- else -%}
    {%- for item in message.content -%}
      {%- if item.type == "text" -%}
        {%- if not loop.first %}{{ "\n" }}{% endif -%}
        {{- item.text -}}
      {%- elif item.type == "image" -%}
        {{- item.image if item.image else "<|IMG_PATCH|>" -}}
      {%- endif -%}
    {%- endfor -%}
  {%- endif -%}
{%- endmacro -%}

{%- macro tool_call(call, index) -%}
  {"tool_call_id": "{{ call.id if call.id is not none else index }}", "tool_name": "{{ call.function.name }}", "parameters": {{ call.function.arguments | tojson }}}
{%- endmacro -%}

{{- bos_token -}}
{%- set ns = namespace(system_written=false, tool_ids=[], calls_seen=0) -%}
{%- set json_mode = response_format is defined and response_format.type == "json_object" -%}
<|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|># System Preamble
)";
    t += prose_block(24);
    // ns is a namespace because a plain set inside a for loop does not carry its value out of the
    // loop. ns.calls_seen counts tool calls across all chatbot turns and is passed as the index
    // fallback for a call without an id. ns.tool_ids drops a tool result whose id was already
    // seen.
    t += R"({%- if tools or documents %}

## Available Tools
Here is the list of tools that you have available to you.

```json
[
{%- for tool in tools %}
    {"name": "{{ tool.function.name }}", "description": "{{ tool.function.description }}", "parameters": {{ tool.function.parameters | tojson }}, "responses": null}{{ "," if not loop.last }}
{%- endfor %}
]
```
{%- endif %}
{%- if json_mode %}

# JSON mode
Answer with one JSON object only.
{%- if response_format.schema is defined %}
{{ response_format.schema }}
{%- endif %}
{%- endif -%}
<|END_OF_TURN_TOKEN|>
{%- for message in messages -%}
  {%- set role = message.role | lower -%}
  {%- if role == "system" -%}
    <|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|>{{ message_text(message) }}<|END_OF_TURN_TOKEN|>
  {%- elif role == "user" -%}
    <|START_OF_TURN_TOKEN|><|USER_TOKEN|>{{ message_text(message) }}<|END_OF_TURN_TOKEN|>
  {%- elif role == "chatbot" -%}
    <|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|>
    {%- if message.tool_calls -%}
      <|START_ACTION|>[
      {%- for call in message.tool_calls %}
    {{ tool_call(call, ns.calls_seen) }}{{ "," if not loop.last }}
        {%- set ns.calls_seen = ns.calls_seen + 1 -%}
      {%- endfor %}
]<|END_ACTION|>
    {%- else -%}
      <|START_RESPONSE|>{{ message_text(message) }}<|END_RESPONSE|>
    {%- endif -%}
    <|END_OF_TURN_TOKEN|>
  {%- elif role == "tool" and message.tool_call_id not in ns.tool_ids -%}
    {%- set ns.tool_ids = ns.tool_ids + [message.tool_call_id] -%}
    <|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|><|START_TOOL_RESULT|>[
    {"tool_call_id": "{{ message.tool_call_id }}", "results": {
    {%- for item in message.content %}
        "{{ loop.index0 }}": {{ item.document.data | tojson }}{{ "," if not loop.last }}
    {%- endfor %}
    }, "is_error": null}
]<|END_TOOL_RESULT|><|END_OF_TURN_TOKEN|>
  {%- endif -%}
{%- endfor -%}
{%- if add_generation_prompt -%}
<|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|>{{ response_prefix | default("") }}
{%- endif -%}
)";
    return t;
  }();
  return source;
}

// Parsed once from JSON text and cached. The 20 messages cycle by i % 4 through a user question, a
// chatbot turn with one tool call, a tool result with two documents, and a chatbot text answer, so
// each branch of the template's message loop runs five times. Roles are upper case in the data,
// and the template lowers them before comparing.
const vt::json::Value& chat_context() {
  static const vt::json::Value context = [] {
    std::string messages;
    for (int i = 0; i < 20; ++i) {
      // A comma goes before every entry except the first, which keeps the array valid.
      if (!messages.empty()) {
        messages += ",";
      }
      const std::string n = std::to_string(i);
      switch (i % 4) {
        case 0:
          messages += R"({"role": "USER", "content": [{"type": "text", "data": "Question )" + n +
                      R"(", "text": "Question )" + n + R"( about the weather in Paris?"}]})";
          break;
        case 1:
          messages += R"({"role": "CHATBOT", "content": [{"type": "thinking", "data": "plan",
              "thinking": "plan"}], "tool_calls": [{"id": ")" +
                      n + R"(", "type": "function", "function": {"name": "search",
              "arguments": {"query": "weather paris", "limit": 3}}}]})";
          break;
        case 2:
          // tool_call_id is written as a bare number equal to i: 2, 6, 10, 14 and 18. These are
          // all distinct, so the template's ns.tool_ids check lets each tool message through once.
          messages += R"({"role": "tool", "tool_call_id": )" + n + R"(, "content": [
              {"type": "document", "document": {"data": {"title": "Forecast", "text": "Sunny, 21 C"}}},
              {"type": "document", "document": {"data": {"title": "Radar", "text": "No rain"}}}]})";
          break;
        default:
          messages += R"({"role": "CHATBOT", "content": [{"type": "text", "data": "It is sunny.",
              "text": "It is sunny, 21 degrees, and no rain is expected today."}]})";
      }
    }
    std::string tools;
    for (int i = 0; i < 4; ++i) {
      if (!tools.empty()) {
        tools += ",";
      }
      tools += R"({"type": "function", "function": {"name": "tool_)" + std::to_string(i) +
               R"(", "description": "Looks things up.", "parameters": {"type": "object",
               "properties": {"query": {"type": "string", "description": "What to look for"},
               "limit": {"type": "integer"}}, "required": ["query"]}}})";
    }
    // No response_format key is given, so json_mode in the template is false. tools holds four
    // entries, so the Available Tools section renders, while documents is empty.
    const std::string text = R"({"bos_token": "<BOS_TOKEN>", "add_generation_prompt": true,
        "documents": [], "response_prefix": "", "messages": [)" +
                             messages + R"(], "tools": [)" + tools + "]}";
    // If the text fails to parse, the cached context becomes a default-constructed Value instead
    // of aborting the run.
    auto value = vt::json::read(text);
    return value ? std::move(*value) : vt::json::Value();
  }();
  return context;
}

// Compiles the whole template on every iteration. Bytes processed counts the template source once
// per iteration, so the reported rate is source bytes compiled per second.
void BM_JinjaCompileChatTemplate(benchmark::State& state) {
  const std::string& source = chat_template();
  for (auto _ : state) {
    auto env = vt::jinja::get_jinja_env("chat_template.jinja", source);
    // On a compile error the run is marked skipped with the error text and the loop ends, rather
    // than timing repeated failures.
    if (!env) {
      state.SkipWithError(env.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(env);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_JinjaCompileChatTemplate)->Unit(benchmark::kMicrosecond);

// The environment and template are built once before the loop, so only render is timed.
void BM_JinjaRenderChatTemplate(benchmark::State& state) {
  auto env = vt::jinja::get_jinja_env("chat_template.jinja", chat_template());
  if (!env) {
    state.SkipWithError(env.error().display().c_str());
    return;
  }
  // The template is looked up under the same name that was passed to get_jinja_env.
  const vt::jinja::Template* tpl = *env->get_template("chat_template.jinja");
  const vt::json::Value& context = chat_context();
  std::size_t size = 0;
  for (auto _ : state) {
    auto text = tpl->render(context);
    if (!text) {
      state.SkipWithError(text.error().display().c_str());
      break;
    }
    // Keeps the length of the most recent render, which is reported afterwards as the output_bytes
    // counter.
    size = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["output_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_JinjaRenderChatTemplate)->Unit(benchmark::kMicrosecond);

}  // namespace
