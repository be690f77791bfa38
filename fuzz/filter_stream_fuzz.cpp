// The streaming filter through the C face: the generation is written token by token, flushed
// twice and written once more after the flush; then the same text goes through a second filter
// as one token. Every tree keeps the C face's rules, a finished filter only returns empty records,
// and the streamed result equals the one-token result wherever the filter's rules make them equal.
#include <cstddef>
#include <cstdint>
#include <span>

#include "c_stream.h"
#include "filter_input.h"
#include "stream_equivalence.h"

using namespace vt::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FilterChoice choice = read_filter_choice(std::span(data, size));
  FilterOptions* options = c_options(choice);

  JoinedStream streamed;
  FilterImpl* filter = tarvo_filter_new(options);
  for (const std::string& token : choice.tokens)
    take_call(streamed, tarvo_filter_write_decoded(filter, token.c_str()));
  take_call(streamed, tarvo_filter_flush_partials(filter));
  JoinedStream after_end;
  require(take_call(after_end, tarvo_filter_flush_partials(filter)), "second flush is empty");
  require(take_call(after_end, tarvo_filter_write_decoded(filter, "more <|START_TEXT|> text")),
          "a write after the flush is empty");
  require(take_call(after_end, tarvo_filter_flush_partials(filter)), "third flush is empty");
  tarvo_filter_free(filter);

  const std::string whole = choice.whole_text();
  JoinedStream one_token;
  filter = tarvo_filter_new(options);
  take_call(one_token, tarvo_filter_write_decoded(filter, whole.c_str()));
  take_call(one_token, tarvo_filter_flush_partials(filter));
  tarvo_filter_free(filter);
  tarvo_filter_options_free(options);

  check_stream_equivalence(choice, streamed, one_token);
  return 0;
}
