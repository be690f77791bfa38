// Parse and render cost of the Liquid engine on a prompt-style template of about 20 KB (prose
// captured once, loops over 20 messages, conditions, filters) against a 20-message context.
#include <benchmark/benchmark.h>

#include <string>

#include "json/reader.h"
#include "json/value.h"
#include "liquid/liquid.h"

namespace {

// About 700 bytes of prose per paragraph, in the manner of a system preamble.
std::string prose(const std::string& topic, int paragraphs) {
  // Each paragraph is a numbered Markdown heading naming the topic, followed by one fixed block of
  // prose.
  std::string out;
  for (int i = 0; i < paragraphs; ++i) {
    out += "## " + topic + " part " + std::to_string(i + 1) + "\n";
    out +=
        "You should answer the question of the user carefully, with care for the details that "
        "matter and without repeating what was said before. When the request is ambiguous, ask "
        "a clarifying question first, and when it is clear, answer it directly. Use Markdown "
        "where it helps the reader, and keep lists to at most ten items unless the user gives "
        "a finite list of instructions. Write in the active voice, in American English unless "
        "the context says otherwise, and use gender-neutral pronouns for unspecified persons. "
        "Extract values in their exact form and separate them by commas. After generated code, "
        "explain what it does, and prefer Python when no programming language is named. Think "
        "step by step for questions that need reasoning, and say so when you are unsure.\n";
  }
  return out;
}

const std::string& template_text() {
  // Built once and cached. The four captures hold 4, 4, 7 and 6 prose paragraphs, 21 in all, so
  // most of the template's bytes are captured text emitted through variables rather than tags.
  static const std::string text = [] {
    std::string t;
    // A line break held in a variable: string literals have no escapes.
    t += "{%- assign newline = \"\n\" -%}\n";
    t += "{%- capture safety_strict -%}\n" + prose("Strict safety", 4) + "{%- endcapture -%}\n";
    t += "{%- capture safety_contextual -%}\n" + prose("Contextual safety", 4) +
         "{%- endcapture -%}\n";
    t += "{%- capture tool_use -%}\n" + prose("Tool use", 7) + "{%- endcapture -%}\n";
    t += "{%- capture default_preamble -%}\n" + prose("Default preamble", 6) +
         "{%- endcapture -%}\n";
    // With the context below, safety_mode CONTEXTUAL selects safety_contextual, one document and
    // two tools set both exist flags, and the preamble "Be brief." opens the Developer Preamble
    // while json_mode stays false. The injected-document turn is checked at the top of each
    // iteration. Message 0 is SYSTEM, and message 1, a USER turn, sets rendered_non_system, so the
    // documents appear just before message 2. render_docs then turns false, so they appear once.
    t += R"LIQUID(
{%- assign documents_exist = false -%}
{%- if documents.size > 0 -%}{%- assign documents_exist = true -%}{%- endif -%}
{%- assign render_docs = documents_exist -%}
{%- assign tools_exist = false -%}
{%- if available_tools.size > 0 -%}{%- assign tools_exist = true -%}{%- endif -%}
<BOS_TOKEN>
{%- unless skip_preamble -%}
<|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|># System Preamble
{% if safety_mode == "STRICT" %}{{ safety_strict }}{% elsif safety_mode != "NONE" %}{{ safety_contextual }}{% endif %}
Your information cutoff date is June 2024.
{%- if tools_exist or documents_exist %}

{{ tool_use }}

```json
[
{%- if documents_exist %}
    {"name": "direct-injected-document", "description": "Injected documents.", "parameters": {"type": "object", "properties": {}, "required": []}, "responses": null}
{%- endif -%}
{%- for tool in available_tools -%}
{%- if forloop.first and documents_exist -%},{%- endif %}
    {"name": "{{ tool.name }}", "description": "{{ tool.definition.description }}", "parameters": {{ tool.definition.json_schema }}, "responses": null}
{%- unless forloop.last -%},{%- endunless -%}
{%- endfor %}
]
```
{%- endif %}

# Default Preamble
{{ default_preamble | strip }}
{%- if json_mode or preamble != "" %}

# Developer Preamble
{{ preamble }}
{%- if json_mode %}
Do not start your response with backticks.
{%- if json_schema %}
Your output should adhere to the following json schema:
{{ json_schema }}
{%- endif -%}
{%- endif -%}
{%- endif -%}
<|END_OF_TURN_TOKEN|>
{%- endunless -%}
{%- assign rendered_non_system = false -%}
{%- for message in messages -%}
{%- if rendered_non_system and render_docs -%}
<|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|><|START_ACTION|>[
    {"tool_call_id": "0", "tool_name": "direct-injected-document", "parameters": {}}
]<|END_ACTION|><|END_OF_TURN_TOKEN|><|START_OF_TURN_TOKEN|><|SYSTEM_TOKEN|><|START_TOOL_RESULT|>[
    {
        "tool_call_id": "0",
        "results": {
{%- for doc in documents %}
            "{{ forloop.index0 }}": {{ doc }}{% unless forloop.last %},{% endunless %}
{%- endfor %}
        },
        "is_error": null
    }
]<|END_TOOL_RESULT|><|END_OF_TURN_TOKEN|>
{%- assign render_docs = false -%}
{%- endif -%}
{%- assign msg_role_downcased = message.role | downcase -%}
{%- if msg_role_downcased != "system" -%}{%- assign rendered_non_system = true -%}{%- endif -%}
<|START_OF_TURN_TOKEN|>{{ msg_role_downcased | replace: "user", "<|USER_TOKEN|>" | replace: "chatbot", "<|CHATBOT_TOKEN|>" | replace: "system", "<|SYSTEM_TOKEN|>" | replace: "tool", "<|SYSTEM_TOKEN|><|START_TOOL_RESULT|>" }}
{%- if message.tool_calls.size > 0 -%}
{%- if message.content.size > 0 and message.content[0].type != "image" -%}<|START_THINKING|>{{ message.content[0].data }}<|END_THINKING|>{%- endif -%}
<|START_ACTION|>[
{%- for call in message.tool_calls %}
    {{ call }}{% unless forloop.last %},{% endunless %}
{%- endfor %}
]<|END_ACTION|>
{%- elsif msg_role_downcased == "tool" -%}
[
{%- for result in message.tool_results %}
    {
        "tool_call_id": "{{ result.tool_call_id }}",
        "results": {
{%- for doc in result.documents %}
            "{{ forloop.index0 }}": {{ doc }}{% unless forloop.last %},{% endunless %}
{%- endfor %}
        },
        "is_error": null
    }{% unless forloop.last %},{% endunless %}
{%- endfor %}
]<|END_TOOL_RESULT|>
{%- elsif msg_role_downcased == "chatbot" -%}
{%- if message.content[0].type == "thinking" -%}<|START_THINKING|>{{ message.content[0].data }}<|END_THINKING|>{%- endif -%}
<|START_RESPONSE|>
{%- if message.content[0].type == "text" -%}{{ message.content[0].data }}
{%- elsif message.content[1].type == "text" -%}{{ message.content[1].data }}
{%- endif -%}
<|END_RESPONSE|>
{%- else -%}
{%- assign last_was_text = false -%}
{%- for item in message.content -%}
{%- if item.type == "text" -%}
{%- if last_was_text -%}{{ newline }}{%- endif -%}
{{ item.data }}
{%- assign last_was_text = true -%}
{%- else -%}
{{ item.data }}
{%- assign last_was_text = false -%}
{%- endif -%}
{%- endfor -%}
{%- endif -%}
<|END_OF_TURN_TOKEN|>
{%- endfor -%}
<|START_OF_TURN_TOKEN|><|CHATBOT_TOKEN|>{{ response_prefix }})LIQUID";
    return t;
  }();
  return text;
}

// Long turn text shared by the user messages and the final chatbot messages, so those turns have a
// realistic length.
std::string message_text(int i) {
  return "Message number " + std::to_string(i) +
         " talks about the weather in a city, the flights that leave from there, and what the "
         "user should pack. It is long enough to look like a real turn of a conversation with "
         "a model, with a question at the end: what would you suggest?";
}

// Twenty messages: one SYSTEM turn, then i = 1 to 19 cycling by i % 4. These are user turns (1, 5,
// 9, 13, 17), chatbot tool calls (2, 6, 10, 14, 18), tool results (3, 7, 11, 15, 19) and chatbot
// thinking with text (4, 8, 12, 16). Every message carries tool_calls, tool_results and content,
// which the template reads.
const vt::json::Value& context() {
  static const vt::json::Value value = [] {
    std::string messages = R"({"role": "SYSTEM", "tool_calls": [], "tool_results": [],
        "content": [{"type": "text", "data": "You are a travel assistant."}]})";
    for (int i = 1; i < 20; ++i) {
      messages += ",";
      switch (i % 4) {
        case 1:
          // Two text items send this turn through the template's generic branch, where
          // last_was_text is true at the second item, so a newline goes between them.
          messages += R"({"role": "USER", "tool_calls": [], "tool_results": [], "content": [
              {"type": "text", "data": ")" +
                      message_text(i) + R"("},
              {"type": "text", "data": "And one more thing."}]})";
          break;
        case 2:
          // tool_calls holds JSON already serialized as strings, which the template prints
          // unchanged. The first content item is not an image, so a thinking block with its data
          // is also written.
          messages += R"({"role": "CHATBOT", "tool_results": [],
              "tool_calls": ["{\"tool_call_id\": \"1\", \"tool_name\": \"search\", \"parameters\": {\"q\": \"weather\"}}"],
              "content": [{"type": "text", "data": "I will search."}]})";
          break;
        case 3:
          // The documents are also strings of JSON, printed unchanged inside the results object
          // under keys 0 and 1 from forloop.index0.
          messages += R"({"role": "TOOL", "tool_calls": [], "content": [],
              "tool_results": [{"tool_call_id": 1, "documents": ["{\"text\": \"Sunny, 24 degrees.\"}", "{\"text\": \"Light wind.\"}"]}]})";
          break;
        default:
          // The first item is thinking, so the chatbot branch writes a thinking block and takes
          // the response text from content[1].
          messages += R"({"role": "CHATBOT", "tool_calls": [], "tool_results": [], "content": [
              {"type": "thinking", "data": "The user wants a summary."},
              {"type": "text", "data": ")" +
                      message_text(i) + R"("}]})";
      }
    }
    // Each tool's json_schema is a string, inserted raw into the tools listing. The single
    // document is inserted raw in the same way.
    const std::string text = R"({"preamble": "Be brief.", "skip_preamble": false,
        "safety_mode": "CONTEXTUAL", "json_mode": false, "json_schema": null,
        "response_prefix": "", "documents": ["{\"title\": \"Guide\", \"text\": \"Pack light.\"}"],
        "available_tools": [
          {"name": "search", "definition": {"description": "Searches the web.", "json_schema": "{\"type\": \"object\"}"}},
          {"name": "book", "definition": {"description": "Books a flight.", "json_schema": "{\"type\": \"object\"}"}}],
        "messages": [)" + messages +
                             "]}";
    return *vt::json::read(text);
  }();
  return value;
}

// The parser is built once outside the loop, so each iteration times only the parsing of the
// cached template text; template_bytes records that text's size.
void BM_LiquidParse(benchmark::State& state) {
  const vt::liquid::Parser parser = vt::liquid::Parser::standard();
  for (auto _ : state) {
    auto tpl = parser.parse(template_text());
    benchmark::DoNotOptimize(tpl);
  }
  state.counters["template_bytes"] = static_cast<double>(template_text().size());
}
BENCHMARK(BM_LiquidParse)->Unit(benchmark::kMicrosecond);

// Parsing and globals conversion happen before the loop, so only render is timed. A failed render
// counts as 0 output bytes.
void BM_LiquidRender(benchmark::State& state) {
  auto tpl = vt::liquid::Parser::standard().parse(template_text());
  auto globals = vt::liquid::make_globals(context());
  if (!tpl || !globals) {
    state.SkipWithError("template or context failed");
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    auto text = tpl->render(*globals);
    size = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.counters["output_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_LiquidRender)->Unit(benchmark::kMicrosecond);

// What one render call of the library pays: parse, globals, render.
void BM_LiquidParseAndRender(benchmark::State& state) {
  // Unlike the two benchmarks above, each iteration also converts the JSON context into globals.
  // Subtracting the parse and render timings from this one shows roughly what make_globals costs.
  const vt::liquid::Parser parser = vt::liquid::Parser::standard();
  for (auto _ : state) {
    auto tpl = parser.parse(template_text());
    auto globals = vt::liquid::make_globals(context());
    auto text = tpl->render(*globals);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_LiquidParseAndRender)->Unit(benchmark::kMicrosecond);

}  // namespace
