// When a generation streamed in tokens must give what the same text gives as one token.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "c_stream.h"
#include "filter_input.h"
#include "fuzz_check.h"

namespace vt::fuzz {

inline void print_joined(const char* label, const JoinedStream& joined) {
  std::fprintf(stderr, "%s: content=[%s] reasoning=[%s] tool_calls=%zu citations=%zu queries=%zu\n",
               label, joined.content.c_str(), joined.reasoning.c_str(), joined.tool_calls.size(),
               joined.citations.size(), joined.search_queries.size());
  for (const auto& [index, call] : joined.tool_calls)
    std::fprintf(stderr, "  call %llu id=[%s] name=[%s] args=[%s] params=%zu\n",
                 static_cast<unsigned long long>(index), call.id.c_str(), call.name.c_str(),
                 call.arguments.c_str(), call.params.size());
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

// Whether the filter's rules make the streamed result equal the one-token result for this input.
inline bool stream_equals_whole(const FilterChoice& choice) {
  return !keys_nest(filter_keys(choice));
}

inline void check_stream_equivalence(const FilterChoice& choice, const JoinedStream& streamed,
                                     const JoinedStream& one_token) {
  if (streamed == one_token || !stream_equals_whole(choice))
    return;
  print_joined("streamed", streamed);
  print_joined("one token", one_token);
  require(streamed.content == one_token.content, "streamed content equals one-token content");
  require(streamed.reasoning == one_token.reasoning,
          "streamed reasoning equals one-token reasoning");
  require(streamed.tool_calls == one_token.tool_calls, "streamed tool calls equal one-token ones");
  require(streamed.citations == one_token.citations, "streamed citations equal one-token ones");
  require(streamed.search_queries == one_token.search_queries,
          "streamed search queries equal one-token ones");
}

}  // namespace vt::fuzz
