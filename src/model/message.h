// Conversation records: what a caller hands over as the conversation, plain values that own their
// data.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "model/citation.h"

namespace vt::model {

enum class Role : std::uint8_t { unknown, system, user, chatbot, tool };

enum class ContentType : std::uint8_t { unknown, text, thinking, image, document, multipart };

// The value that the ASCII-lower-cased text names, or the rejection message holding that lowered
// text.
std::expected<Role, std::string> parse_role(std::string_view text);
std::expected<ContentType, std::string> parse_content_type(std::string_view text);

struct Image {
  // The text that stands for the image in the prompt.
  std::string template_placeholder;

  bool operator==(const Image&) const = default;
};

struct Content {
  ContentType type = ContentType::unknown;
  std::optional<std::string> text;
  std::optional<std::string> thinking;
  std::optional<Image> image;
  // A JSON object, keys in document order.
  std::optional<json::Value> document;
  std::optional<std::vector<Content>> multipart;

  bool operator==(const Content&) const = default;
};

struct Tool {
  std::string name;
  std::string description;
  // The parameter schema: a JSON object, keys in document order.
  json::Value parameters;

  bool operator==(const Tool&) const = default;
};

struct ToolCall {
  // The caller's id; tool messages refer to it through `tool_call_id`.
  std::string id;
  std::string name;
  // The arguments as JSON text, kept verbatim until a prompt is rendered.
  std::string parameters;

  bool operator==(const ToolCall&) const = default;
};

struct Message {
  Role role = Role::unknown;
  std::vector<Content> content;
  std::vector<ToolCall> tool_calls;
  // The tool call that a tool message answers.
  std::optional<std::string> tool_call_id;
  // Spans of an earlier answer that the model cited.
  std::vector<FilterCitation> citations;

  bool operator==(const Message&) const = default;
};

}  // namespace vt::model
