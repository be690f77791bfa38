#include "model/prompt_render_ids.h"

#include <string_view>
#include <unordered_map>

namespace vt::model {
namespace {

// The document id that one content item of a tool message contributes.
std::string result_doc_id(const Content& item) {
  if (item.type == ContentType::document && item.document)
    return extract_doc_id(*item.document);
  if (item.type == ContentType::multipart && item.multipart && !item.multipart->empty()) {
    // Only the first part is looked at, whatever its own type.
    const Content& first = item.multipart->front();
    if (first.document)
      return extract_doc_id(*first.document);
  }
  return {};
}

}  // namespace

std::string extract_doc_id(const json::Value& document) {
  if (!document.is_object())
    return {};
  const json::Value* id = document.as_object().find("id");
  if (id == nullptr || !id->is_string())
    return {};
  return id->as_string();
}

PromptRenderIds PromptRenderIds::from_messages(const std::vector<Message>& messages,
                                               const std::vector<json::Value>& documents) {
  PromptRenderIds ids;
  if (!documents.empty()) {
    // Index 0 belongs to the request's documents; its empty id is not a caller's id.
    ids.tool_call_ids.emplace_back();
    auto& doc_ids = ids.tool_call_doc_ids.emplace_back();
    doc_ids.reserve(documents.size());
    for (const json::Value& document : documents)
      doc_ids.push_back(extract_doc_id(document));
  }

  // Keys view the messages' own texts, which outlive this call.
  std::unordered_map<std::string_view, std::size_t> index_of_id;
  auto index_for = [&](std::string_view id) {
    auto [entry, inserted] = index_of_id.try_emplace(id, ids.tool_call_ids.size());
    if (inserted) {
      ids.tool_call_ids.emplace_back(id);
      ids.tool_call_doc_ids.emplace_back();
    }
    return entry->second;
  };

  for (const Message& message : messages) {
    if (message.role != Role::tool) {
      for (const ToolCall& call : message.tool_calls)
        index_for(call.id);
      continue;
    }
    const std::string_view key =
        message.tool_call_id ? std::string_view(*message.tool_call_id) : std::string_view{};
    const std::size_t index = index_for(key);
    for (const Content& item : message.content) {
      ids.tool_call_doc_ids[index].push_back(result_doc_id(item));
    }
  }
  return ids;
}

}  // namespace vt::model
