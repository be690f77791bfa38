// Reads the two optional arguments of with_message_history into conversation records.
#pragma once

#include <optional>
#include <vector>

#include "json/value.h"
#include "model/message.h"
#include "python/python_api.h"

namespace vt::python {

struct MessageHistory {
  std::vector<model::Message> messages;
  std::vector<json::Value> documents;
};

// Absent or None arguments give empty lists. Nothing, with ValueError "Invalid {}: {}" set, when a
// list cannot be converted or read; the messages are read first and only their error is shown.
std::optional<MessageHistory> read_message_history(PyObject* messages, PyObject* documents);

}  // namespace vt::python
