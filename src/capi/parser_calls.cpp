#include "capi/parser_calls.h"

#include <vector>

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
// characters. Well-formed tokens, nearly all of them, go to the filter without a decoded copy.
std::vector<parsing::FilterOutput> write_leniently(parsing::FilterImpl& filter,
                                                   std::string_view token) {
  if (is_ascii(token) || utf8::is_valid(token))
    return filter.write_text(token);
  return filter.write_text(utf8::decode_lenient(token));
}

}  // namespace

CFilterResult* write_decoded(parsing::FilterImpl& filter, std::string_view token) {
  return new_filter_result(run_guarded(
      [&] { return convert_aggregated_to_c(parsing::aggregate(write_leniently(filter, token))); }));
}

CFilterResult* flush_partials(parsing::FilterImpl& filter) {
  return new_filter_result(
      run_guarded([&] { return convert_aggregated_to_c(filter.flush_partials()); }));
}

}  // namespace vt::capi
