// Streams a canned format-4 generation (reasoning, then an answer with a citation) through the
// filter a few bytes at a time, and prints what each write reports.
#include <cstdio>
#include <string>
#include <string_view>

#include "parsing/filter.h"

namespace {

void print_result(std::string_view token, const vt::parsing::FilterAggregatedResult& result) {
  std::printf("write '%.*s'", static_cast<int>(token.size()), token.data());
  if (result.reasoning)
    std::printf(" reasoning='%s'", result.reasoning->c_str());
  if (result.content)
    std::printf(" content='%s'", result.content->c_str());
  for (const vt::parsing::FilterCitation& citation : result.citations) {
    std::printf(" citation[%llu,%llu)='%s' sources=", (unsigned long long)citation.start_index,
                (unsigned long long)citation.end_index, citation.text.c_str());
    for (const vt::parsing::Source& source : citation.sources) {
      std::printf("%llu:[", (unsigned long long)source.tool_call_index);
      for (std::size_t i = 0; i < source.tool_result_indices.size(); ++i) {
        std::printf(i ? ",%llu" : "%llu", (unsigned long long)source.tool_result_indices[i]);
      }
      std::printf("] ");
    }
  }
  std::printf("\n");
}

}  // namespace

int main() {
  const std::string generation =
      "<|START_THINKING|>The user wants the boiling point.<|END_THINKING|>"
      "<|START_RESPONSE|>Water boils at <zq>100 degrees Celsius</zq: 0:[1],1:[0]> at sea "
      "level.<|END_RESPONSE|>";

  vt::parsing::FilterImpl filter(vt::parsing::FilterOptions().vtx4());
  std::string content;
  std::size_t citations = 0;
  // Tokens of four bytes, as a model might produce them.
  for (std::size_t at = 0; at < generation.size(); at += 4) {
    const std::string_view token = std::string_view(generation).substr(at, 4);
    const vt::parsing::FilterAggregatedResult result =
        vt::parsing::aggregate(filter.write_text(token));
    print_result(token, result);
    content += result.content.value_or("");
    citations += result.citations.size();
  }
  const vt::parsing::FilterAggregatedResult last = filter.flush_partials();
  print_result("(end)", last);
  content += last.content.value_or("");
  std::printf("answer: %s\n", content.c_str());

  // Exit status tells the test run whether the stream parsed as expected.
  return content == "Water boils at 100 degrees Celsius at sea level." && citations == 1 ? 0 : 1;
}
