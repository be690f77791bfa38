// The public header as a C++ host sees it: it compiles under -pedantic -Werror and links.
#include "varrow_tarvo.h"

#include <cstddef>
#include <cstring>

static_assert(sizeof(bool) == 1);
// Requires template_jinja to follow template_ directly, with no padding, in both render option
// structs.
static_assert(offsetof(CRenderVtx3Options, template_jinja) ==
              offsetof(CRenderVtx3Options, template_) + sizeof(const char*));
static_assert(offsetof(CRenderVtx4Options, template_jinja) ==
              offsetof(CRenderVtx4Options, template_) + sizeof(const char*));

// The options are freed right after the parser is made, so the parser must not need them
// afterwards. A single write must then return a result with no error.
static bool parses() {
  FilterOptions* options = tarvo_filter_options_new();
  FilterImpl* filter = tarvo_filter_new(options);
  tarvo_filter_options_free(options);
  CFilterResult* result = tarvo_filter_write_decoded(filter, "x");
  const bool ok = result != nullptr && result->error == nullptr && result->result != nullptr;
  tarvo_aggregated_result_free(result);
  tarvo_filter_free(filter);
  return ok;
}

static bool renders() {
  // Zero-initialised options leave json_mode unset, and the check expects it to render as false.
  CRenderVtx4Options options{};
  options.template_ = "[{{ json_mode }}]";
  options.template_jinja = "";
  CRenderResult* result = tarvo_render_vtx4(&options);
  const bool ok = result->error == nullptr && std::strcmp(result->text, "[false]") == 0;
  tarvo_render_result_free(result);
  return ok;
}

int main() {
  return parses() && renders() ? 0 : 1;
}
