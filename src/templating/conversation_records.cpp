/*
 * Turns the request's messages into ConversationRecords in one ordered pass of RecordBuilder. A
 * run of consecutive tool messages becomes one record, with its results grouped by caller id.
 * Every other message gets escaped, citation-marked content and its tool calls, with their
 * arguments parsed as JSON. ToolCallIndex turns caller ids into the numbering from
 * PromptRenderIds. tool_content_item_value turns each tool content item into a JSON value and
 * allows one level of multipart nesting. The set of seen call ids lives for the whole pass, while
 * the result slots are reset at the start of each tool run.
 */
#include "templating/conversation_records.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "json/key_hash.h"
#include "json/reader.h"
#include "model/prompt_render_ids.h"
#include "templating/citation_markup.h"
#include "util/internal_failure.h"
#include "util/try.h"

namespace vt::templating {

namespace {

using model::Content;
using model::ContentType;
using model::Message;
using model::Role;

// For example, ("message[", 3, "] has tool call with empty id") gives "message[3] has tool call
// with empty id".
std::string indexed_message(std::string_view before, std::size_t index, std::string_view after) {
  std::string text(before);
  text += std::to_string(index);
  text += after;
  return text;
}

// Caller id -> tool-call index. Index 0 stands for the request's documents when there are any, so
// it is never the index of a call or result.
class ToolCallIndex {
 public:
  ToolCallIndex(const std::vector<Message>& messages, const std::vector<json::Value>& documents)
      : ids_(model::PromptRenderIds::from_messages(messages, documents)) {
    // With documents, ids [d, a, b] map a to 1 and b to 2, and the document slot is never entered.
    // try_emplace keeps the first index of an id that appears twice.
    const std::size_t first = documents.empty() ? 0 : 1;
    index_.reserve(ids_.tool_call_ids.size());
    for (std::size_t i = first; i < ids_.tool_call_ids.size(); ++i) {
      index_.try_emplace(ids_.tool_call_ids[i], i);
    }
  }

  // Every id of the conversation has an index: the numbering gives one to each.
  std::uint64_t of(std::string_view id) const {
    const auto found = index_.find(id);
    if (found == index_.end()) {
      throw InternalFailure("tool-call id without an index: " + std::string(id));
    }
    return found->second;
  }

 private:
  model::PromptRenderIds ids_;
  // The keys view strings held in ids_, which is declared first, so ids_ is built before this map
  // and lives as long as it does.
  std::unordered_map<std::string_view, std::size_t, json::KeyHash> index_;
};

// The tags of content item `position`: all citations when the message has one item; otherwise the
// thinking citations mark item 0 and the answer citations item 1. Later items get none, without
// looking at the citations again, so that many items and many citations stay linear.
std::vector<CitationInsertInfo> tags_for_item(const Message& message, std::size_t position) {
  std::vector<CitationInsertInfo> tags;
  // For content [thinking, text], thinking citations tag item 0 and answer citations tag item 1.
  // For a single item, every citation applies to it.
  const bool single = message.content.size() == 1;
  if (!single && position > 1) {
    return tags;
  }
  for (const model::FilterCitation& citation : message.citations) {
    const bool wanted = single || (citation.is_thinking ? position == 0 : position == 1);
    if (wanted) {
      append_citation_tags(citation, tags);
    }
  }
  return tags;
}

// The escaped text with the item's citation tags; without tags the escaped text itself.
std::string marked_text(std::string_view text, const Message& message, std::size_t position,
                        const EscapeMap& escapes) {
  // Escaping happens before marking, so tag positions are counted in scalars of the escaped text
  // and the tags themselves are never escaped.
  std::string escaped = escape_special_tokens(text, escapes);
  std::vector<CitationInsertInfo> tags = tags_for_item(message, position);
  return tags.empty() ? escaped : build_text_with_citation(escaped, tags);
}

std::expected<std::vector<TemplateContent>, TarvoError> content_of(const Message& message,
                                                                   const EscapeMap& escapes) {
  std::vector<TemplateContent> content;
  content.reserve(message.content.size());
  for (std::size_t j = 0; j < message.content.size(); ++j) {
    const Content& item = message.content[j];
    switch (item.type) {
      // Unknown items are skipped, but j still counts them, so citation item positions refer to
      // places in message.content.
      case ContentType::unknown:
        break;
      case ContentType::text: {
        // A missing text becomes empty here, whereas tool_content_item_value rejects it.
        const std::string_view text = item.text ? std::string_view(*item.text) : "";
        // System text is neither escaped nor marked with citations.
        if (message.role == Role::system) {
          content.push_back({"text", std::string(text)});
          break;
        }
        content.push_back({"text", marked_text(text, message, j, escapes)});
        break;
      }
      case ContentType::thinking: {
        const std::string_view thinking = item.thinking ? std::string_view(*item.thinking) : "";
        content.push_back({"thinking", marked_text(thinking, message, j, escapes)});
        break;
      }
      case ContentType::image:
        // A missing image gives an empty placeholder rather than an error.
        content.push_back({"image", item.image ? item.image->template_placeholder : ""});
        break;
      case ContentType::document:
        return std::unexpected(TarvoError::validation_error(
            "content type object is not supported for non-tool messages"));
      case ContentType::multipart:
        return std::unexpected(TarvoError::validation_error(
            "content type multipart is not supported for non-tool messages"));
    }
  }
  return content;
}

class RecordBuilder {
 public:
  RecordBuilder(const std::vector<Message>& messages, const std::vector<json::Value>& documents,
                const EscapeMap& escapes)
      : messages_(messages), escapes_(escapes), index_(messages, documents) {}

  std::expected<std::vector<ConversationRecord>, TarvoError> run() {
    records_.reserve(messages_.size());
    for (std::size_t i = 0; i < messages_.size(); ++i) {
      const Message& message = messages_[i];
      // The first failing message returns its error, and the records built so far are dropped with
      // it.
      VT_TRY(message.role == Role::tool ? add_tool_message(i, message) : add_message(i, message));
    }
    // The records are moved out, so each builder is run once; conversation_records makes a fresh
    // builder for each call.
    return std::move(records_);
  }

 private:
  std::expected<void, TarvoError> add_tool_message(std::size_t i, const Message& message) {
    if (!message.tool_call_id) {
      return std::unexpected(TarvoError::validation_error(
          indexed_message("tool message[", i, "] missing tool_call_id")));
    }
    const std::string& id = *message.tool_call_id;
    // An unknown id throws InternalFailure instead of returning an error. This happens before any
    // record changes.
    const std::uint64_t index = index_.of(id);
    // Only a tool message that follows a non-tool message, or that comes first, opens a new run
    // record.
    if (records_.empty() || records_.back().role != Role::tool) {
      records_.push_back({Role::tool, {}, {}, {}});
      // A fresh table rather than clear(), whose cost follows the bucket count that an earlier
      // large run left behind.
      result_slots_ = ResultSlots();
    }
    ConversationRecord& record = records_.back();
    // Within a run, ids a, b, a give the results [a, b], and the documents of both a messages go
    // to the first result. The keys view tool_call_id strings owned by messages_.
    auto [slot, inserted] = result_slots_.try_emplace(id, record.results.size());
    if (inserted) {
      record.results.push_back({index, {}});
    }
    std::vector<json::Value>& documents = record.results[slot->second].documents;
    for (const Content& item : message.content) {
      // Each content item adds one document. The first invalid item ends the whole conversation
      // with its error.
      VT_ASSIGN_OR_RETURN(json::Value document, tool_content_item_value(item, escapes_));
      documents.push_back(std::move(document));
    }
    return {};
  }

  std::expected<void, TarvoError> add_message(std::size_t i, const Message& message) {
    // Call ids are checked before the content is built, so an empty or repeated id is reported
    // first.
    VT_TRY(check_tool_calls(i, message));
    VT_ASSIGN_OR_RETURN(auto content, content_of(message, escapes_));
    std::vector<RecordCall> calls;
    calls.reserve(message.tool_calls.size());
    for (const model::ToolCall& call : message.tool_calls) {
      // Malformed parameter text becomes a json_error carrying the reader's message.
      auto arguments = json::read(call.parameters);
      if (!arguments) {
        return std::unexpected(TarvoError::json_error(arguments.error().message()));
      }
      calls.push_back({index_.of(call.id), call.name, std::move(*arguments)});
    }
    records_.push_back({message.role, std::move(content), std::move(calls), {}});
    return {};
  }

  // Ids must be non-empty and unique across every chatbot message of the conversation.
  std::expected<void, TarvoError> check_tool_calls(std::size_t i, const Message& message) {
    // Non-chatbot messages may not carry calls. This error has no message index.
    if (message.role != Role::chatbot) {
      if (message.tool_calls.empty()) {
        return {};
      }
      return std::unexpected(TarvoError::validation_error(
          "tool calls are only supported for chatbot/assistant messages"));
    }
    for (const model::ToolCall& call : message.tool_calls) {
      if (call.id.empty()) {
        return std::unexpected(TarvoError::validation_error(
            indexed_message("message[", i, "] has tool call with empty id")));
      }
      // The set spans every message, so an id reused in a later chatbot message counts as a
      // duplicate too.
      if (!seen_call_ids_.insert(call.id).second) {
        return std::unexpected(TarvoError::validation_error(
            indexed_message("message[", i, "] has duplicate tool call id: ") + call.id));
      }
    }
    return {};
  }

  const std::vector<Message>& messages_;
  const EscapeMap& escapes_;
  ToolCallIndex index_;
  std::vector<ConversationRecord> records_;
  std::unordered_set<std::string_view, json::KeyHash> seen_call_ids_;
  // Caller id -> position in the results of the last tool run.
  using ResultSlots = std::unordered_map<std::string_view, std::size_t, json::KeyHash>;
  ResultSlots result_slots_;
};

// Only one level is allowed: nested document and multipart parts are rejected here, and thinking
// parts are rejected by tool_content_item_value.
std::expected<json::Value, TarvoError> multipart_value(const std::vector<Content>& parts,
                                                       const EscapeMap& escapes) {
  json::Array values;
  values.reserve(parts.size());
  for (const Content& part : parts) {
    if (part.type == ContentType::document) {
      return std::unexpected(
          TarvoError::validation_error("document content cannot be nested in multipart content"));
    }
    if (part.type == ContentType::multipart) {
      return std::unexpected(TarvoError::validation_error(
          "multipart content cannot be nested in other multipart content"));
    }
    VT_ASSIGN_OR_RETURN(json::Value value, tool_content_item_value(part, escapes));
    values.push_back(std::move(value));
  }
  return values;
}

// An object of one entry, inserted rather than braced so that the value is moved.
json::Value single_entry(std::string key, json::Value value) {
  json::Object object;
  object.insert_or_assign(std::move(key), std::move(value));
  return object;
}

}  // namespace

// Role::unknown, and any value outside the listed cases, gives "UNKNOWN".
std::string_view upper_role_name(Role role) {
  switch (role) {
    case Role::system:
      return "SYSTEM";
    case Role::user:
      return "USER";
    case Role::chatbot:
      return "CHATBOT";
    case Role::tool:
      return "TOOL";
    case Role::unknown:
      break;
  }
  return "UNKNOWN";
}

std::expected<std::vector<ConversationRecord>, TarvoError> conversation_records(
    const std::vector<model::Message>& messages, const std::vector<json::Value>& documents,
    const EscapeMap& escapes) {
  return RecordBuilder(messages, documents, escapes).run();
}

std::expected<json::Value, TarvoError> tool_content_item_value(const model::Content& item,
                                                               const EscapeMap& escapes) {
  // Each kind requires its own field. Unknown falls through to the "invalid content type" error
  // after the switch.
  switch (item.type) {
    case ContentType::unknown:
      break;
    case ContentType::text:
      if (!item.text) {
        return std::unexpected(
            TarvoError::validation_error("text content type must have text field"));
      }
      return single_entry("content", escape_special_tokens(*item.text, escapes));
    case ContentType::thinking:
      return std::unexpected(
          TarvoError::validation_error("thinking content type cannot be used in tool messages"));
    case ContentType::image:
      if (!item.image) {
        return std::unexpected(
            TarvoError::validation_error("image content type must have image field"));
      }
      return single_entry("image_content", item.image->template_placeholder);
    case ContentType::document:
      if (!item.document) {
        return std::unexpected(
            TarvoError::validation_error("document content type must have document field"));
      }
      // The document value goes through escape_value_special_tokens instead of being wrapped in an
      // object.
      return escape_value_special_tokens(*item.document, escapes);
    case ContentType::multipart:
      if (!item.multipart) {
        return std::unexpected(
            TarvoError::validation_error("multipart content type must have multipart field"));
      }
      return multipart_value(*item.multipart, escapes);
  }
  return std::unexpected(TarvoError::validation_error("invalid content type"));
}

}  // namespace vt::templating
