// The document lookup that lets the filter resolve cited tool results to document ids.
#include "json/value.h"
#include "model/message.h"
#include "model/prompt_render_ids.h"
#include "parsing/options.h"

namespace vt::parsing {

FilterOptions FilterOptions::with_message_history(const std::vector<model::Message>& messages,
                                                  const std::vector<json::Value>& documents) const {
  FilterOptions next = *this;
  // The renderer's own numbering, so cited indices mean what the prompt showed.
  next.document_lookup =
      model::PromptRenderIds::from_messages(messages, documents).tool_call_doc_ids;
  return next;
}

}  // namespace vt::parsing
