// The public header as a C++ host sees it: it compiles under -pedantic -Werror and links.
#include "varrow_tarvo.h"

#include <cstddef>

static_assert(sizeof(bool) == 1);
static_assert(offsetof(CRenderVtx3Options, template_jinja) ==
              offsetof(CRenderVtx3Options, template_) + sizeof(const char*));

int main() {
  FilterOptions* options = tarvo_filter_options_new();
  FilterImpl* filter = tarvo_filter_new(options);
  tarvo_filter_options_free(options);
  CFilterResult* result = tarvo_filter_write_decoded(filter, "x");
  const bool ok = result != nullptr && result->error == nullptr && result->result != nullptr;
  tarvo_aggregated_result_free(result);
  tarvo_filter_free(filter);
  return ok ? 0 : 1;
}
