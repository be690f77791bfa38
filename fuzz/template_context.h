// The context the template-engine targets render against: a small conversation-shaped object, or
// the input's own JSON object when the input begins with one followed by a NUL byte. The rest of
// the input is the template, decoded leniently.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz_check.h"
#include "json/reader.h"
#include "json/value.h"
#include "util/utf8.h"

namespace vt::fuzz {

inline constexpr std::string_view kDefaultContext = R"({
  "messages": [
    {"role": "system", "content": "Be brief.", "tool_calls": []},
    {"role": "user", "content": [{"type": "text", "text": "Sky?"}, {"type": "image", "image": "<img>"}]},
    {"role": "chatbot", "content": "Looking", "tool_calls": [
      {"id": "0", "type": "function", "function": {"name": "search", "arguments": {"q": "sky", "n": 2}}}]},
    {"role": "tool", "tool_call_id": 0, "content": [{"type": "document", "document": {"data": {"t": "Blue"}}}]}
  ],
  "documents": [{"title": "Sky", "text": "It is blue.", "id": 7}],
  "tools": [{"type": "function", "function": {"name": "search", "parameters": {"type": "object"}}}],
  "bos_token": "<BOS_TOKEN>", "add_generation_prompt": true, "reasoning": false, "n": 3,
  "x": 1.5, "big": 18446744073709551615, "neg": -4, "empty": "", "nothing": null,
  "list": [3, 1, 2, "a", null, [1], {"k": "v"}], "unicode": "é😀\u0000"
})";

struct TemplateInput {
  json::Value context;
  // Well-formed UTF-8, as both faces hand templates to the engines.
  std::string source;
};

inline TemplateInput read_template_input(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const std::size_t nul = text.find('\0');
  if (!text.empty() && text.front() == '{' && nul != std::string_view::npos) {
    auto context = json::read(text.substr(0, nul));
    if (context && context->is_object())
      return {std::move(*context), utf8::decode_lenient(text.substr(nul + 1))};
  }
  return {*json::read(kDefaultContext), utf8::decode_lenient(text)};
}

// Two renders of one template against one context give the same text, or the same error.
template <class Result>
void check_renders_agree(const Result& first, const Result& second) {
  require(first.has_value() == second.has_value(), "renders agree on success");
  if (first)
    require(*first == *second, "renders agree on the text");
  else
    require(first.error().display() == second.error().display() && !first.error().display().empty(),
            "renders agree on the error");
}

}  // namespace vt::fuzz
