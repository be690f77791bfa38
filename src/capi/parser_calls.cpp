#include "capi/parser_calls.h"

#include "capi/boundary.h"
#include "capi/parser_result.h"
#include "parsing/output.h"
#include "util/utf8.h"

namespace vt::capi {
namespace {

bool is_ascii(std::string_view text) {
  unsigned char high_bits = 0;
  for (const char c : text)
    high_bits |= static_cast<unsigned char>(c);
  return high_bits < 0x80;
}

// Each call decodes its own token, so a character split between calls arrives as replacement
// characters. Well-formed tokens, nearly all of them, go to the filter without a decoded copy;
// either way the filter is given well-formed text and need not check it again.
void write_leniently(parsing::FilterImpl& filter, std::string_view token,
                     parsing::FilterAggregatedResult& result) {
  constexpr parsing::Utf8Text kValid = parsing::Utf8Text::Valid;
  if (is_ascii(token) || utf8::is_valid(token)) {
    filter.write_aggregated(token, result, kValid);
  } else {
    filter.write_aggregated(utf8::decode_lenient(token), result, kValid);
  }
}

}  // namespace

CFilterResult* write_decoded(parsing::FilterImpl& filter, std::string_view token) {
  return new_filter_result(run_guarded([&] {
    parsing::FilterAggregatedResult result;
    write_leniently(filter, token, result);
    return convert_aggregated_to_c(result);
  }));
}

CFilterResult* flush_partials(parsing::FilterImpl& filter) {
  return new_filter_result(
      run_guarded([&] { return convert_aggregated_to_c(filter.flush_partials()); }));
}

}  // namespace vt::capi
