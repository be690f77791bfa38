// The Jinja messages made straight from the conversation records: the same values that the
// step-by-step conversion (messages_to_template, then get_jinja_vars) gives, without writing the
// tool calls and results as JSON texts and reading them back.
#pragma once

#include <expected>
#include <vector>

#include "json/value.h"
#include "templating/conversation_records.h"
#include "templating/error.h"

namespace vt::templating {

// Reading a value's JSON text back gives the value itself when its strings are well-formed UTF-8,
// its numbers finite and its nesting within the reader's limit. Records holding any other value
// take the step-by-step road, which gives that reading's own result, failure included.
std::expected<json::Array, TarvoError> jinja_messages(std::vector<ConversationRecord> records,
                                                      bool vtx5_mode);

}  // namespace vt::templating
