// The numbering of a conversation's tool calls, shared by the renderer (which writes the indices
// into the prompt) and the filter (which resolves cited indices back to document ids).
#pragma once

#include <string>
#include <vector>

#include "json/value.h"
#include "model/message.h"

namespace vt::model {

struct PromptRenderIds {
  // Entry i is the caller's id that received index i; the empty text at index 0 when the request
  // has documents.
  std::vector<std::string> tool_call_ids;
  // Entry i lists one document id per result of index i, in message order then item order.
  std::vector<std::vector<std::string>> tool_call_doc_ids;

  // Indices follow the first appearance of an id, as a call or as a result. Validates nothing.
  static PromptRenderIds from_messages(const std::vector<Message>& messages,
                                       const std::vector<json::Value>& documents);

  bool operator==(const PromptRenderIds&) const = default;
};

// The document's "id" when it is a JSON string; the empty text otherwise.
std::string extract_doc_id(const json::Value& document);

}  // namespace vt::model
