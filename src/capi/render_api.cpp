// The render functions: a C record in, one render result record out, never NULL.
#include <cstdlib>
#include <expected>
#include <string>
#include <string_view>

#include "capi/boundary.h"
#include "capi/render_input.h"
#include "templating/render.h"
#include "varrow_tarvo.h"

namespace vt::capi {
namespace {

using Rendered = std::expected<std::string, templating::TarvoError>;

CRenderResult* render_error(std::string_view message) {
  auto* result = new_c_record<CRenderResult>();
  result->error = new_c_text(holds_nul(message) ? "error message contained null bytes" : message);
  return result;
}

// A prompt that cannot travel as a C text is a failure: a fixed sentence in its place would reach
// the model as if it were the prompt.
CRenderResult* render_outcome(const Rendered& rendered) {
  if (!rendered)
    return render_error(rendered.error().display());
  if (holds_nul(*rendered))
    return render_error("result contained null bytes");
  auto* result = new_c_record<CRenderResult>();
  result->text = new_c_text(*rendered);
  return result;
}

// The converted options borrow the template texts from the C record, which outlives the call.
template <class CRecord, class Convert, class Render>
CRenderResult* render_guarded(const CRecord* options, Convert convert, Render render) {
  if (options == nullptr)
    return render_error("null options pointer");
  auto outcome = run_guarded([&] { return render_outcome(render(convert(*options))); });
  if (!outcome)
    return render_error(outcome.error());
  return *outcome;
}

}  // namespace
}  // namespace vt::capi

extern "C" {

CRenderResult* tarvo_render_vtx3(const CRenderVtx3Options* options) {
  return vt::capi::render_guarded(options, vt::capi::convert_vtx3_options,
                                  vt::templating::render_vtx3);
}

CRenderResult* tarvo_render_vtx4(const CRenderVtx4Options* options) {
  return vt::capi::render_guarded(options, vt::capi::convert_vtx4_options,
                                  vt::templating::render_vtx4);
}

CRenderResult* tarvo_render_vtx5(const CRenderVtx4Options* options) {
  return vt::capi::render_guarded(options, vt::capi::convert_vtx4_options,
                                  vt::templating::render_vtx5);
}

void tarvo_render_result_free(CRenderResult* result) {
  if (result == nullptr)
    return;
  std::free(result->text);
  std::free(result->error);
  std::free(result);
}

}  // extern "C"
