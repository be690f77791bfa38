// When a generation streamed in tokens must give what the same text gives as one token.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "c_stream.h"
#include "filter_input.h"
#include "fuzz_check.h"

namespace vt::fuzz {

// Line breaks and other control characters written as escapes, so that each result is one line.
inline std::string visible(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

inline void print_joined(const char* label, const JoinedStream& joined) {
  std::fprintf(stderr, "%s: content=[%s] reasoning=[%s] tool_calls=%zu citations=%zu queries=%zu\n",
               label, visible(joined.content).c_str(), visible(joined.reasoning).c_str(),
               joined.tool_calls.size(), joined.citations.size(), joined.search_queries.size());
  for (const auto& [index, call] : joined.tool_calls) {
    std::fprintf(stderr, "  call %llu id=[%s] name=[%s] args=[%s] params=%zu\n",
                 static_cast<unsigned long long>(index), call.id.c_str(), call.name.c_str(),
                 visible(call.arguments).c_str(), call.params.size());
    for (const auto& [name, value] : call.params)
      std::fprintf(stderr, "    param [%s] = [%s]\n", visible(name).c_str(),
                   visible(value).c_str());
  }
  for (const JoinedCitation& citation : joined.citations)
    std::fprintf(stderr, "  citation %zu..%zu [%s]\n", citation.start, citation.end,
                 citation.text.c_str());
  for (const auto& [index, text] : joined.search_queries)
    std::fprintf(stderr, "  query %llu [%s]\n", static_cast<unsigned long long>(index),
                 text.c_str());
}

// Every text the filter treats as a key: special tokens and both kinds of stop.
inline std::vector<std::string> filter_keys(const FilterChoice& choice) {
  const parsing::FilterOptions options = core_options(choice);
  std::vector<std::string> keys;
  for (const auto& [key, mode] : options.special_tokens)
    keys.push_back(key);
  keys.insert(keys.end(), options.inclusive_stops.begin(), options.inclusive_stops.end());
  keys.insert(keys.end(), options.exclusive_stops.begin(), options.exclusive_stops.end());
  return keys;
}

// A key that begins another one matches as soon as it is complete when the text arrives in
// pieces, while a whole text prefers the longer key at the same position.
inline bool keys_nest(const std::vector<std::string>& keys) {
  for (const std::string& a : keys)
    for (const std::string& b : keys)
      if (a.size() < b.size() && b.starts_with(a))
        return true;
  return false;
}

// A closing citation tag that comes before the end of the opening tag, in the same stretch between
// keys: the citation parser then holds the whole stretch, where a stream has already let out what
// came before the tag. The walk follows the parser: the first opening tag, then the first closing
// tag anywhere in the text, each running to the first '>' after its start.
inline bool stretch_has_stray_closing_tag(std::string_view stretch, bool multi_source) {
  const std::string_view opening = multi_source ? "<zq>" : "<zq: ";
  constexpr std::string_view kClosing = "</zq: ";
  for (std::string_view rest = stretch;;) {
    const std::size_t open_start = rest.find(opening);
    const std::size_t open_end =
        open_start == std::string_view::npos ? open_start : rest.find('>', open_start + 1);
    const std::size_t close_start = rest.find(kClosing);
    const std::size_t close_end =
        close_start == std::string_view::npos ? close_start : rest.find('>', close_start + 1);
    if (open_end == std::string_view::npos || close_end == std::string_view::npos)
      return false;
    if (open_end > close_start)
      return true;
    rest = rest.substr(close_end + 1);
  }
}

inline bool has_stray_closing_tag(std::string_view text, const std::vector<std::string>& keys,
                                  bool multi_source) {
  std::size_t stretch_start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const std::string& key : keys) {
      if (key.empty() || !text.substr(at).starts_with(key))
        continue;
      if (stretch_has_stray_closing_tag(text.substr(stretch_start, at - stretch_start),
                                        multi_source))
        return true;
      at += key.size() - 1;
      stretch_start = at + 1;
      break;
    }
  }
  return stretch_has_stray_closing_tag(text.substr(stretch_start), multi_source);
}

// The text that shares a write with a stop becomes content whatever the mode, so a stream whose
// earlier writes were handled in their mode reports it differently.
inline bool meets_a_stop(const FilterChoice& choice, std::string_view text) {
  for (const auto* stops : {&choice.inclusive_stops, &choice.exclusive_stops})
    for (const std::string& stop : *stops)
      if (text.find(stop) != std::string_view::npos)
        return true;
  return false;
}

// In an answer a key of the Answer mode is text, and the rest of that write goes to the answer
// without being searched for keys, so a later key in the same write is text too.
inline bool meets_an_answer_key(const parsing::FilterOptions& options, std::string_view text) {
  for (const auto& [key, mode] : options.special_tokens)
    if (mode == parsing::FilterMode::Answer && text.find(key) != std::string_view::npos)
      return true;
  return false;
}

// Whether the filter's rules make the streamed result equal the one-token result for this input.
inline bool stream_equals_whole(const FilterChoice& choice) {
  const parsing::FilterOptions options = core_options(choice);
  const std::string text = choice.whole_text();
  const std::vector<std::string> keys = filter_keys(choice);
  return !keys_nest(keys) && !meets_a_stop(choice, text) && !meets_an_answer_key(options, text) &&
         !has_stray_closing_tag(text, keys, options.multi_source_citations);
}

inline void check_stream_equivalence(const FilterChoice& choice, const JoinedStream& streamed,
                                     const JoinedStream& one_token) {
  if (streamed == one_token || !stream_equals_whole(choice))
    return;
  const bool texts_equal = streamed.content == one_token.content &&
                           streamed.reasoning == one_token.reasoning &&
                           streamed.citations == one_token.citations &&
                           streamed.search_queries == one_token.search_queries;
  const bool calls_equal = streamed.tool_calls == one_token.tool_calls;
  if (texts_equal && calls_equal)
    return;
  print_joined("streamed", streamed);
  print_joined("one token", one_token);
  require(streamed.content == one_token.content, "streamed content equals one-token content");
  require(streamed.reasoning == one_token.reasoning,
          "streamed reasoning equals one-token reasoning");
  require(calls_equal, "streamed tool calls equal one-token ones");
  require(streamed.citations == one_token.citations, "streamed citations equal one-token ones");
  require(streamed.search_queries == one_token.search_queries,
          "streamed search queries equal one-token ones");
}

}  // namespace vt::fuzz
