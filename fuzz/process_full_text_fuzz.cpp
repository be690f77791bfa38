// `process_full_text` in the core, on the same input shape as the streaming target: its result is
// well-formed UTF-8 with sane citations, and it equals `process_full` of the input's tokens
// wherever the filter's rules make streamed and whole text agree. Token by token, the records of a
// write, aggregated, equal the same write merged straight into a result.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core_result.h"
#include "filter_input.h"
#include "parsing/filter.h"
#include "stream_equivalence.h"
#include "util/utf8.h"

using namespace vt::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FilterChoice choice = read_filter_choice(std::span(data, size));
  // As the hosts do: the core is given well-formed UTF-8 only.
  for (std::string& token : choice.tokens)
    token = vt::utf8::decode_lenient(token);
  const vt::parsing::FilterOptions options = core_options(choice);
  const std::string whole = choice.whole_text();

  vt::parsing::FilterImpl whole_filter(options);
  const vt::parsing::FilterAggregatedResult result = whole_filter.process_full_text(whole);
  require(whole_filter.process_full_text(whole) == vt::parsing::FilterAggregatedResult{},
          "a finished filter gives an empty result");
  const JoinedStream joined = join_core(result);
  require(vt::utf8::is_valid(joined.content), "content is UTF-8");
  require(vt::utf8::is_valid(joined.reasoning), "reasoning is UTF-8");
  for (const auto& [index, call] : joined.tool_calls) {
    require(vt::utf8::is_valid(call.id) && vt::utf8::is_valid(call.name) &&
                vt::utf8::is_valid(call.arguments),
            "tool call texts are UTF-8");
  }
  for (const JoinedCitation& citation : joined.citations) {
    require(citation.start <= citation.end, "citation start after its end");
    require(vt::utf8::count_scalars(citation.text) == citation.end - citation.start,
            "citation span counts its text");
  }

  vt::parsing::FilterImpl token_filter(options);
  check_stream_equivalence(choice, join_core(token_filter.process_full(choice.tokens)), joined);

  vt::parsing::FilterImpl records(options);
  vt::parsing::FilterImpl merged(options);
  for (const std::string& token : choice.tokens) {
    vt::parsing::FilterAggregatedResult into;
    merged.write_aggregated(token, into, vt::parsing::Utf8Text::Valid);
    require(vt::parsing::aggregate(records.write_text(token)) == into,
            "a write's records aggregated equal the write merged in place");
  }
  require(records.flush_partials() == merged.flush_partials(), "both forms flush alike");
  return 0;
}
