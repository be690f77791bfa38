// The options handle and its builders: each builder replaces the handle's value by one step's
// result.
#include <string>
#include <vector>

#include "capi/boundary.h"
#include "capi/options_handle.h"
#include "util/utf8.h"
#include "varrow_tarvo.h"

namespace {

using vt::capi::run_or_terminate;
using Options = vt::parsing::FilterOptions;

// The step computes a new value from the current one and the result replaces it, so builders take
// effect in the order they are called; a NULL handle makes every builder a no-op, and anything a
// step throws ends the process.
template <class Step>
void apply_step(FilterOptions* options, Step&& step) {
  if (options == nullptr)
    return;
  run_or_terminate([&] { options->value = step(options->value); });
}

// Reads exactly `count` entries and decodes each leniently, so malformed bytes become replacement
// characters instead of failing; the order of the texts is kept.
std::vector<std::string> decode_texts(const char* const* texts, size_t count) {
  std::vector<std::string> decoded;
  decoded.reserve(count);
  for (size_t i = 0; i < count; ++i)
    decoded.push_back(vt::utf8::decode_lenient(texts[i]));
  return decoded;
}

}  // namespace

extern "C" {

// Released with tarvo_filter_options_free, where deleting NULL does nothing.
FilterOptions* tarvo_filter_options_new(void) {
  return run_or_terminate([] { return new FilterOptions{}; });
}

void tarvo_filter_options_free(FilterOptions* options) {
  run_or_terminate([&] { delete options; });
}

// The builders below differ only in the step they apply; flag and size arguments are captured by
// value and passed straight to the method.
void tarvo_filter_options_vtx3(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.vtx3(); });
}

void tarvo_filter_options_vtx4(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.vtx4(); });
}

void tarvo_filter_options_vtx5(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.vtx5(); });
}

void tarvo_filter_options_handle_rag(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.handle_rag(); });
}

void tarvo_filter_options_handle_multi_hop(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.handle_multi_hop(); });
}

void tarvo_filter_options_handle_search_query(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.handle_search_query(); });
}

// The size is passed as given; no range is checked at this level.
void tarvo_filter_options_with_chunk_size(FilterOptions* options, size_t size) {
  apply_step(options, [size](const Options& o) { return o.with_chunk_size(size); });
}

void tarvo_filter_options_with_left_trimmed(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.with_left_trimmed(); });
}

void tarvo_filter_options_with_right_trimmed(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.with_right_trimmed(); });
}

void tarvo_filter_options_stream_tool_actions(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.with_stream_tool_actions(); });
}

void tarvo_filter_options_stream_processed_params(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.with_stream_processed_params(); });
}

void tarvo_filter_options_stream_non_grounded_answer(FilterOptions* options) {
  apply_step(options, [](const Options& o) { return o.with_stream_non_grounded_answer(); });
}

// `enabled` is passed through, so these two builders can also switch the behaviour off.
void tarvo_filter_options_zarn_decode_xml_text(FilterOptions* options, bool enabled) {
  apply_step(options, [enabled](const Options& o) { return o.with_zarn_decode_xml_text(enabled); });
}

void tarvo_filter_options_zarn_nested_xml(FilterOptions* options, bool enabled) {
  apply_step(options, [enabled](const Options& o) { return o.with_zarn_nested_xml(enabled); });
}

// A NULL array leaves the handle unchanged, while a non-NULL array with a count of 0 passes an
// empty list.
void tarvo_filter_options_with_inclusive_stops(FilterOptions* options, const char* const* stops,
                                               size_t count) {
  if (stops == nullptr)
    return;
  // Capturing by reference is enough because the step runs before apply_step returns.
  apply_step(options,
             [&](const Options& o) { return o.with_inclusive_stops(decode_texts(stops, count)); });
}

// Same rules as the inclusive form: NULL is ignored, a count of 0 gives an empty list.
void tarvo_filter_options_with_exclusive_stops(FilterOptions* options, const char* const* stops,
                                               size_t count) {
  if (stops == nullptr)
    return;
  apply_step(options,
             [&](const Options& o) { return o.with_exclusive_stops(decode_texts(stops, count)); });
}

// A NULL token is ignored; otherwise it is decoded leniently before being passed to remove_token.
void tarvo_filter_options_remove_token(FilterOptions* options, const char* token) {
  if (token == nullptr)
    return;
  apply_step(options,
             [token](const Options& o) { return o.remove_token(vt::utf8::decode_lenient(token)); });
}

}  // extern "C"
