// The parser handle: creation, one call per decoded token, the final flush, and result release.
#include "capi/boundary.h"
#include "capi/filter_handle.h"
#include "capi/options_handle.h"
#include "capi/parser_calls.h"
#include "capi/parser_result.h"
#include "varrow_tarvo.h"

using vt::capi::run_or_terminate;

extern "C" {

// A NULL options handle gives a parser with default settings; the options handle is only read
// here, so its owner still frees it.
FilterImpl* tarvo_filter_new(const FilterOptions* options) {
  return run_or_terminate([&] {
    if (options == nullptr)
      return new FilterImpl{};
    return new FilterImpl{vt::parsing::FilterImpl(options->value)};
  });
}

void tarvo_filter_free(FilterImpl* filter) {
  run_or_terminate([&] { delete filter; });
}

// NULL arguments give NULL rather than an error record; otherwise the token is measured up to its
// first NUL.
CFilterResult* tarvo_filter_write_decoded(FilterImpl* filter, const char* decoded_token) {
  if (filter == nullptr || decoded_token == nullptr)
    return nullptr;
  return run_or_terminate([&] { return vt::capi::write_decoded(filter->value, decoded_token); });
}

CFilterResult* tarvo_filter_flush_partials(FilterImpl* filter) {
  if (filter == nullptr)
    return nullptr;
  return run_or_terminate([&] { return vt::capi::flush_partials(filter->value); });
}

// Frees a record from either write call; NULL is ignored.
void tarvo_aggregated_result_free(CFilterResult* result) {
  vt::capi::free_filter_result(result);
}

}  // extern "C"
