/*
 * Binds each conversation and citation record type to a field table and gives it a read_field
 * overload. The generic list, optional and member readers find these overloads, so reading a
 * message descends into its content, tool calls and citations. read_messages and read_documents
 * start at a top-level array and return either the whole list or the first error with its path.
 * Each table's field order is also the position order of the array form.
 */
#include "model/conversation_reader.h"

#include "model/record_reader.h"
#include "util/try.h"

namespace vt::model {
namespace {

constexpr RecordSpec<Image, 1> kImageSpec{
    "Image",
    UnknownKeys::refuse,
    {{
        {"template_placeholder", Presence::required, read_member<&Image::template_placeholder>},
    }}};

// In the array form every position through multipart must be present, because optional fields are
// not defaulted: a two-element array fails with "invalid length 2, expected struct Content with 6
// elements". Nothing checks that the field that is set agrees with type.
constexpr RecordSpec<Content, 6> kContentSpec{
    "Content",
    UnknownKeys::refuse,
    {{
        {"type", Presence::required, read_member<&Content::type>},
        {"text", Presence::optional, read_member<&Content::text>},
        {"thinking", Presence::optional, read_member<&Content::thinking>},
        {"image", Presence::optional, read_member<&Content::image>},
        {"document", Presence::optional,
         read_member_with<&Content::document, read_optional_json_object>},
        {"multipart", Presence::optional, read_member<&Content::multipart>},
    }}};

constexpr RecordSpec<Tool, 3> kToolSpec{
    "Tool",
    UnknownKeys::refuse,
    {{
        {"name", Presence::required, read_member<&Tool::name>},
        {"description", Presence::required, read_member<&Tool::description>},
        {"parameters", Presence::required, read_member_with<&Tool::parameters, read_json_object>},
    }}};

// The arguments are read as a string, so a JSON object given as parameters fails as invalid type,
// expected a string.
constexpr RecordSpec<ToolCall, 3> kToolCallSpec{
    "ToolCall",
    UnknownKeys::refuse,
    {{
        {"id", Presence::required, read_member<&ToolCall::id>},
        {"name", Presence::required, read_member<&ToolCall::name>},
        {"parameters", Presence::required, read_member<&ToolCall::parameters>},
    }}};

// Absent content, tool_calls and citations stay empty. The array form needs at least four
// elements, because tool_call_id at position 3 is optional rather than defaulted; only citations
// may be left off the end.
constexpr RecordSpec<Message, 5> kMessageSpec{
    "Message",
    UnknownKeys::refuse,
    {{
        {"role", Presence::required, read_member<&Message::role>},
        {"content", Presence::defaulted, read_member<&Message::content>},
        {"tool_calls", Presence::defaulted, read_member<&Message::tool_calls>},
        {"tool_call_id", Presence::optional, read_member<&Message::tool_call_id>},
        {"citations", Presence::defaulted, read_member<&Message::citations>},
    }}};

// Unknown keys are skipped here, unlike the conversation tables. document_ids is defaulted, so a
// source written without lookup rows still reads, with an empty list.
constexpr RecordSpec<Source, 3> kSourceSpec{
    "Source",
    UnknownKeys::skip,
    {{
        {"tool_call_index", Presence::required, read_member<&Source::tool_call_index>},
        {"tool_result_indices", Presence::required, read_member<&Source::tool_result_indices>},
        {"document_ids", Presence::defaulted, read_member<&Source::document_ids>},
    }}};

constexpr RecordSpec<FilterCitation, 5> kFilterCitationSpec{
    "FilterCitation",
    UnknownKeys::skip,
    {{
        {"start_index", Presence::required, read_member<&FilterCitation::start_index>},
        {"end_index", Presence::required, read_member<&FilterCitation::end_index>},
        {"text", Presence::required, read_member<&FilterCitation::text>},
        {"sources", Presence::required, read_member<&FilterCitation::sources>},
        {"is_thinking", Presence::required, read_member<&FilterCitation::is_thinking>},
    }}};

}  // namespace

// The name is matched after ASCII lower-casing. The rejection carries no path segment of its own;
// the enclosing key adds it.
ReadStatus read_field(const json::Value& value, Role& out) {
  return read_enum_name(value, out, parse_role);
}

ReadStatus read_field(const json::Value& value, ContentType& out) {
  return read_enum_name(value, out, parse_content_type);
}

ReadStatus read_field(const json::Value& value, Image& out) {
  return read_record(value, kImageSpec, out);
}

// Each element of multipart is a Content, so nested parts recurse through this overload.
ReadStatus read_field(const json::Value& value, Content& out) {
  return read_record(value, kContentSpec, out);
}

ReadStatus read_field(const json::Value& value, Tool& out) {
  return read_record(value, kToolSpec, out);
}

ReadStatus read_field(const json::Value& value, ToolCall& out) {
  return read_record(value, kToolCallSpec, out);
}

ReadStatus read_field(const json::Value& value, Message& out) {
  return read_record(value, kMessageSpec, out);
}

ReadStatus read_field(const json::Value& value, Source& out) {
  return read_record(value, kSourceSpec, out);
}

ReadStatus read_field(const json::Value& value, FilterCitation& out) {
  return read_record(value, kFilterCitationSpec, out);
}

// Each element must be a JSON object and is copied whole; a failing element adds its position to
// the path.
ReadStatus read_document_list(const json::Value& value, std::vector<json::Value>& out) {
  return read_list(value, out, read_json_object);
}

// The failing element's position comes first in the path, so a bad role in the second message
// displays as "[1].role: ...". On failure no partial list is returned.
ReadResult<std::vector<Message>> read_messages(const json::Value& value) {
  std::vector<Message> messages;
  VT_TRY(read_field(value, messages));
  return messages;
}

ReadResult<std::vector<json::Value>> read_documents(const json::Value& value) {
  std::vector<json::Value> documents;
  VT_TRY(read_document_list(value, documents));
  return documents;
}

}  // namespace vt::model
