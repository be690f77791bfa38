// Reading the conversation records and the citation records from JSON values.
//
// Entry points for the hosts: `read_messages` and `read_documents` read a whole list; on failure
// the error's display() is the text to show ("[1]: missing field `role`"), its path counted from
// the list.
#pragma once

#include <vector>

#include "json/value.h"
#include "model/citation.h"
#include "model/message.h"
#include "model/record_error.h"

namespace vt::model {

// Each reads an object by key or an array by position. They are also the element readers that the
// generic list and optional readers find for these record types.
ReadStatus read_field(const json::Value& value, Role& out);
ReadStatus read_field(const json::Value& value, ContentType& out);
ReadStatus read_field(const json::Value& value, Image& out);
ReadStatus read_field(const json::Value& value, Content& out);
ReadStatus read_field(const json::Value& value, Tool& out);
ReadStatus read_field(const json::Value& value, ToolCall& out);
ReadStatus read_field(const json::Value& value, Message& out);
ReadStatus read_field(const json::Value& value, Source& out);
ReadStatus read_field(const json::Value& value, FilterCitation& out);

// A JSON array of messages.
ReadResult<std::vector<Message>> read_messages(const json::Value& value);

// A JSON array of documents, each a JSON object, copied with its keys in order.
ReadResult<std::vector<json::Value>> read_documents(const json::Value& value);

// A list of documents as a record field reads it.
ReadStatus read_document_list(const json::Value& value, std::vector<json::Value>& out);

}  // namespace vt::model
