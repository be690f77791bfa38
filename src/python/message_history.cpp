/*
 * Reads the messages and documents arguments by converting each Python value to JSON and then
 * passing it to a model reader. A failure in either step becomes a ValueError that names the
 * argument.
 */
#include "python/message_history.h"

#include <string>
#include <string_view>

#include "model/conversation_reader.h"
#include "python/conversions.h"
#include "python/errors.h"
#include "python/json_conversion.h"

namespace vt::python {
namespace {

// For example, what "documents" and message "bad" give the ValueError text "Invalid documents:
// bad".
void raise_invalid(std::string_view what, std::string_view message) {
  std::string text = "Invalid ";
  text += what;
  text += ": ";
  text += message;
  raise_value_error(text);
}

template <class List, class Read>
bool read_argument(PyObject* argument, std::string_view what, Read read, List& out) {
  // Leaves out untouched, so an absent or None argument keeps the empty vector it started with.
  if (!is_given(argument))
    return true;
  std::expected<json::Value, ConversionError> value = json_from_python(argument);
  if (!value) {
    // An exception that must reach the caller is left pending as it is; only the converter's own
    // message gets the "Invalid" prefix.
    if (!value.error().raised)
      raise_invalid(what, value.error().message);
    return false;
  }
  auto records = read(*value);
  if (!records) {
    raise_invalid(what, records.error().display());
    return false;
  }
  out = std::move(*records);
  return true;
}

}  // namespace

std::optional<MessageHistory> read_message_history(PyObject* messages, PyObject* documents) {
  MessageHistory history;
  // Messages go first, and on their failure the documents are never read, so only one error can be
  // set.
  if (!read_argument(messages, "messages", model::read_messages, history.messages)) {
    return std::nullopt;
  }
  if (!read_argument(documents, "documents", model::read_documents, history.documents)) {
    return std::nullopt;
  }
  return history;
}

}  // namespace vt::python
